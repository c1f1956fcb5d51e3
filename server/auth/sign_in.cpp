#include "sign_in.h"

#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

#include <iostream>

#include <vector>

namespace orvanta::server {

namespace {

constexpr const char* kBadCredentials = "Invalid email or password.";
constexpr const char* kDeactivated = "This account has been deactivated.";
constexpr const char* kUnknownRole =
    "This account has no valid role, so it can't sign in. Ask an administrator to set its role "
    "again.";
constexpr const char* kLockedOut = "Too many failed sign-in attempts. Try again in a few minutes.";

struct Account {
  CurrentUser user;
  std::string passwordHash;
  bool active = false;
  bool deleted = false;
  std::optional<std::string> unknownRole;  // the stored text when it names no role
};

// The live account with this e-mail, else the most recently deleted one.
std::optional<Account> findAccount(soci::session& sql, const std::string& emailKey) {
  Account account;
  std::string role;
  int active = 0;
  std::optional<std::string> deletedAt;
  sql << "SELECT id, tenant_id, staff_code, name, email, role, active, deleted_at, password_hash "
         "FROM users WHERE email_key = :email "
         "ORDER BY CASE WHEN deleted_at IS NULL THEN 0 ELSE 1 END, created_ms DESC LIMIT 1",
      soci::use(emailKey), soci::into(account.user.id), soci::into(account.user.tenantId),
      soci::into(account.user.staffCode), soci::into(account.user.name),
      soci::into(account.user.email), soci::into(role), soci::into(active), soci::into(deletedAt),
      soci::into(account.passwordHash);
  if (!sql.got_data()) return std::nullopt;
  const auto known = roleFromText(role);
  if (known) {
    account.user.role = *known;
  } else {
    account.unknownRole = role;
  }
  account.active = active != 0;
  account.deleted = deletedAt.has_value();
  return account;
}

// Spends the same effort on an unknown e-mail as on a wrong password, so the
// answer time does not tell which addresses have accounts.
void verifyAgainstDummy(const std::string& password) {
  static const std::string dummy = hashPassword("orvanta-no-such-account");
  verifyPassword(dummy, password);
}

}  // namespace

SignedInUser signInWithPassword(Call& call, const std::string& typedEmail,
                                const std::string& password) {
  const std::string email = trim(typedEmail);
  const std::string emailKey = lowerAscii(email);
  const std::int64_t now = call.nowMs();

  const auto [locked, account] = call.db().read([&](soci::session& sql) {
    const bool isLocked = signInLocked(sql, emailKey, now);
    return std::make_pair(isLocked, isLocked ? std::nullopt : findAccount(sql, emailKey));
  });
  if (locked) throw HttpError(429, kLockedOut);

  bool passwordOk = false;
  if (account && !email.empty()) {
    passwordOk = verifyPassword(account->passwordHash, password);
  } else {
    verifyAgainstDummy(password);
  }

  if (!passwordOk) {
    call.db().write([&](soci::session& sql) {
      recordSignInFailure(sql, emailKey, now);
      call.logAs(sql, std::nullopt, email.empty() ? "(unknown)" : email.substr(0, 120),
                 "LOGIN_FAILED");
    });
    throw HttpError(401, kBadCredentials);
  }
  if (!account->active || account->deleted) throw forbidden(kDeactivated);
  if (account->unknownRole) {
    // Guessing a role would hand out the wrong rights; the account needs fixing.
    std::cerr << "[auth] sign-in refused for " << account->user.id << ": unknown role \""
              << account->unknownRole->substr(0, 40) << "\"" << std::endl;
    call.db().write([&](soci::session& sql) {
      call.logAs(sql, account->user.id, account->user.name, "LOGIN_REFUSED",
                 "unknown role " + account->unknownRole->substr(0, 40));
    });
    throw forbidden(kUnknownRole);
  }

  CurrentUser user = account->user;
  const std::string token = call.db().write([&](soci::session& sql) {
    clearSignInFailures(sql, emailKey);
    user.sessionId = openSession(sql, user.id, call.terminalId(), now);
    call.logAs(sql, user.id, user.name, "LOGIN", std::string(roleText(user.role)));
    return signToken(call.context().jwtSecret, TokenClaims{user.id, user.sessionId}, now / 1000);
  });
  return SignedInUser{user, token};
}

bool signInLocked(soci::session& sql, const std::string& emailKey, std::int64_t nowMs) {
  std::vector<long long> failures(kMaxFailedSignIns);
  sql << "SELECT failed_ms FROM login_failures WHERE email_key = :email "
         "ORDER BY failed_ms DESC LIMIT " +
             std::to_string(kMaxFailedSignIns),
      soci::use(emailKey), soci::into(failures);
  if (failures.size() < static_cast<std::size_t>(kMaxFailedSignIns)) return false;
  const long long newest = failures.front();
  const long long fifthNewest = failures.back();
  return newest - fifthNewest <= kFailureWindowMs && nowMs - newest < kLockoutMs;
}

void recordSignInFailure(soci::session& sql, const std::string& emailKey, std::int64_t nowMs) {
  const std::string id = newId();
  const long long failedMs = nowMs;
  sql << "INSERT INTO login_failures (id, email_key, failed_ms) VALUES (:id, :email, :ms)",
      soci::use(id), soci::use(emailKey), soci::use(failedMs);
  // Only the recent past matters; keep the table small.
  const long long horizon = nowMs - kFailureWindowMs - kLockoutMs;
  sql << "DELETE FROM login_failures WHERE email_key = :email AND failed_ms < :horizon",
      soci::use(emailKey), soci::use(horizon);
}

void clearSignInFailures(soci::session& sql, const std::string& emailKey) {
  sql << "DELETE FROM login_failures WHERE email_key = :email", soci::use(emailKey);
}

}  // namespace orvanta::server
