#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::staff {

// A live (not deleted) staff account.
struct StaffAccount {
  std::string id;
  std::string staffCode;
  std::string name;
  std::string email;
  std::string role;
  bool active = true;
  std::string createdAt;
};

// {"id", "staffCode", "name", "email", "role", "active", "createdAt"}
nlohmann::json staffJson(const StaffAccount& account);

// The live account with this id, or none (deleted accounts are not found).
std::optional<StaffAccount> findLiveAccount(soci::session& sql, const std::string& id);

// Like findLiveAccount, but a missing account is a 404 "Staff member not found.".
StaffAccount requireLiveAccount(soci::session& sql, const std::string& id);

// "EMP-001", "EMP-012", "EMP-1000": the code of the n-th account ever made.
std::string staffCodeFor(long long sequence);

// "Super admin", "Admin", "Supervisor", "Data entry staff", "Front desk clerk"; other texts as is.
std::string roleLabel(const std::string& role);

}  // namespace orvanta::server::staff
