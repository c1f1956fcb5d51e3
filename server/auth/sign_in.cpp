#include "sign_in.h"

#include <orvanta_server/ids.h>

#include <vector>

namespace orvanta::server {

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
