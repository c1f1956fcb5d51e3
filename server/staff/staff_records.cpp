/*
 * Finds live accounts and turns their fields into the forms that clients and printed cards show.
 * The staff handlers share it: requireLiveAccount builds on findLiveAccount, and its result goes
 * to staffJson for replies or to roleLabel for the ID card.
 */
#include "staff_records.h"

#include <orvanta_server/db.h>
#include <orvanta_server/errors.h>

#include <cstdio>

namespace orvanta::server::staff {

nlohmann::json staffJson(const StaffAccount& account) {
  return {{"id", account.id},
          {"staffCode", account.staffCode},
          {"name", account.name},
          {"email", account.email},
          {"role", account.role},
          {"active", account.active},
          {"createdAt", account.createdAt}};
}

// Only deletion hides an account here; one that is switched off is still found and returned.
std::optional<StaffAccount> findLiveAccount(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT id, staff_code, name, email, role, active, created_at FROM users "
                      "WHERE id = :id AND deleted_at IS NULL",
       soci::use(id));
  for (const soci::row& row : rs) {
    return StaffAccount{
        rowText(row, "id").value_or(""),        rowText(row, "staff_code").value_or(""),
        rowText(row, "name").value_or(""),      rowText(row, "email").value_or(""),
        rowText(row, "role").value_or(""),      rowBool(row, "active"),
        rowText(row, "created_at").value_or("")};
  }
  return std::nullopt;
}

StaffAccount requireLiveAccount(soci::session& sql, const std::string& id) {
  auto account = findLiveAccount(sql, id);
  if (!account) throw notFound("Staff member");
  return *account;
}

std::string staffCodeFor(long long sequence) {
  char buffer[32];
  // The padding is a minimum, so 7 gives EMP-007 and 1000 keeps its four digits. Even the longest
  // long long, with the prefix and the closing null, fits in 32 characters.
  std::snprintf(buffer, sizeof buffer, "EMP-%03lld", sequence);
  return buffer;
}

std::string roleLabel(const std::string& role) {
  if (role == "SUPER_ADMIN") return "Super admin";
  if (role == "ADMIN") return "Admin";
  if (role == "SUPERVISOR") return "Supervisor";
  if (role == "DATA_ENTRY") return "Data entry staff";
  if (role == "FRONT_DESK") return "Front desk clerk";
  return role;
}

}  // namespace orvanta::server::staff
