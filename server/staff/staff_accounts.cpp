#include "staff_records.h"
#include "staff_routes.h"

#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/sessions.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::staff {

namespace {

// Something@something.tld without blanks: enough to catch typing slips, not a full RFC parser.
bool plausibleEmail(const std::string& email) {
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  const std::string domain = email.substr(at + 1);
  const auto dot = domain.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= domain.size()) return false;
  for (const char c : email) {
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return domain.find("..") == std::string::npos;
}

// Characters, not bytes: a password of six accented letters is six characters long.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Nobody switches off or deletes their own account or a super admin's.
void refuseProtectedTarget(const Call& call, const StaffAccount& target) {
  if (target.id == call.user().id) {
    throw forbidden("You can't deactivate or delete your own account.");
  }
  if (target.role == "SUPER_ADMIN") {
    throw forbidden("A super admin account can't be deactivated or deleted.");
  }
}

std::string who(const StaffAccount& account) {
  return account.name + " (" + account.staffCode + ")";
}

void listStaff(Call& call) {
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    soci::rowset<soci::row> rs =
        (sql.prepare << "SELECT id, staff_code, name, email, role, active, created_at FROM users "
                        "WHERE deleted_at IS NULL ORDER BY staff_seq");
    for (const soci::row& row : rs) {
      list.push_back(staffJson(
          StaffAccount{rowText(row, "id").value_or(""), rowText(row, "staff_code").value_or(""),
                       rowText(row, "name").value_or(""), rowText(row, "email").value_or(""),
                       rowText(row, "role").value_or(""), rowBool(row, "active"),
                       rowText(row, "created_at").value_or("")}));
    }
  });
  call.reply({{"staff", list}});
}

void createStaff(Call& call) {
  const JsonBody body = call.body();
  const std::string name = body.requiredText("name", "Name is required.");
  const std::string email = body.optionalTrimmedText("email").value_or("");
  if (!plausibleEmail(email)) throw badRequest("Enter a valid email address.");
  const std::string password = body.optionalText("password").value_or("");
  if (characterCount(password) < 6) {
    throw badRequest("The password must be at least 6 characters.");
  }
  const auto role = body.optionalEnum("role", {"ADMIN", "SUPERVISOR", "DATA_ENTRY", "FRONT_DESK"});
  if (!role) throw badRequest("Role must be one of ADMIN, SUPERVISOR, DATA_ENTRY, FRONT_DESK.");

  // Hashing is deliberately slow; keep it out of the write lock.
  const std::string hash = hashPassword(password);
  const std::string id = newId();
  const std::string emailKey = lowerAscii(email);
  const std::string createdAt = isoLocal(call.nowMs());
  const long long createdMs = call.nowMs();
  const std::string tenantId = call.user().tenantId;

  StaffAccount account;
  call.db().write([&](soci::session& sql) {
    int taken = 0;
    sql << "SELECT COUNT(*) FROM users WHERE email_key = :k AND deleted_at IS NULL",
        soci::use(emailKey), soci::into(taken);
    if (taken > 0) throw conflict("An account with this email already exists.");

    // Codes follow every account ever made, deleted ones included, so a code is never reused.
    long long sequence = 0;
    sql << "SELECT COALESCE(MAX(staff_seq), 0) + 1 FROM users", soci::into(sequence);
    const std::string code = staffCodeFor(sequence);
    sql << "INSERT INTO users (id, tenant_id, staff_seq, staff_code, name, email, email_key, "
           "password_hash, role, active, created_at, created_ms) VALUES (:id, :t, :seq, :code, "
           ":n, :e, :k, :h, :r, 1, :ca, :cm)",
        soci::use(id), soci::use(tenantId), soci::use(sequence), soci::use(code), soci::use(name),
        soci::use(email), soci::use(emailKey), soci::use(hash), soci::use(*role),
        soci::use(createdAt), soci::use(createdMs);
    account = requireLiveAccount(sql, id);
    call.log(sql, "STAFF_CREATED", who(account) + ", " + *role);
  });
  call.reply({{"staff", staffJson(account)}}, 201);
}

// Roles change only on other people's accounts, and never to or from super admin: the owner
// made by setup stays the owner, and nobody raises or lowers themselves.
void refuseRoleChange(const Call& call, const StaffAccount& target) {
  if (target.id == call.user().id) throw forbidden("You can't change your own role.");
  if (target.role == "SUPER_ADMIN") throw forbidden("A super admin's role can't be changed.");
}

void updateStaff(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const auto active = body.optionalBool("active");
  const auto role = body.optionalEnum("role", {"ADMIN", "SUPERVISOR", "DATA_ENTRY", "FRONT_DESK"});
  if (!active && !role) throw badRequest("Active must be true or false.");
  const std::int64_t now = call.nowMs();

  StaffAccount account;
  call.db().write([&](soci::session& sql) {
    account = requireLiveAccount(sql, id);
    if (role) {
      refuseRoleChange(call, account);
      if (*role != account.role) {
        sql << "UPDATE users SET role = :r WHERE id = :id", soci::use(*role), soci::use(id);
        call.log(sql, "STAFF_ROLE_CHANGED", who(account) + ", " + account.role + " to " + *role);
        account.role = *role;
      }
    }
    if (active) {
      refuseProtectedTarget(call, account);
      const int flag = *active ? 1 : 0;
      sql << "UPDATE users SET active = :a WHERE id = :id", soci::use(flag), soci::use(id);
      // A switched-off account is signed out everywhere at once.
      if (!*active) endSessionsOfUser(sql, id, now);
      if (account.active != *active) {
        call.log(sql, *active ? "STAFF_REACTIVATED" : "STAFF_DEACTIVATED", who(account));
      }
      account.active = *active;
    }
  });
  call.reply({{"staff", staffJson(account)}});
}

// The row stays (marked deleted) so that sales, attendance and the log keep naming the person.
void deleteStaff(Call& call) {
  const std::string id = call.pathParam(1);
  const std::int64_t now = call.nowMs();
  const std::string deletedAt = isoLocal(now);
  call.db().write([&](soci::session& sql) {
    const StaffAccount account = requireLiveAccount(sql, id);
    refuseProtectedTarget(call, account);
    sql << "UPDATE users SET active = 0, deleted_at = :d WHERE id = :id", soci::use(deletedAt),
        soci::use(id);
    endSessionsOfUser(sql, id, now);
    call.log(sql, "STAFF_DELETED", who(account));
  });
  call.reply({{"ok", true}});
}

}  // namespace

void registerAccountRoutes(Routes& routes) {
  routes.get("/api/staff", access::admins(), listStaff);
  routes.post("/api/staff", access::admins(), createStaff);
  routes.put("/api/staff/([^/]+)", access::admins(), updateStaff);
  routes.del("/api/staff/([^/]+)", access::admins(), deleteStaff);
}

}  // namespace orvanta::server::staff
