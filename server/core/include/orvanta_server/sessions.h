#pragma once

#include <orvanta_server/auth.h>
#include <orvanta_server/context.h>

#include <httplib.h>
#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::server {

inline constexpr std::int64_t kSessionIdleMs = 12LL * 60 * 60 * 1000;
// A super admin counts as present while they made a request this recently.
inline constexpr std::int64_t kPresenceWindowMs = 15LL * 60 * 1000;

// The signed-in user of a request.
struct CurrentUser {
  std::string id;
  std::string tenantId;
  std::string staffCode;
  std::string name;
  std::string email;
  Role role = Role::FrontDesk;
  std::string sessionId;
};

// {"id", "staffCode", "name", "email", "role", "tenantId"}: the user as answered by login and me.
nlohmann::json appUserJson(const CurrentUser& user);

// Opens a server-side session; answers its id.
std::string openSession(soci::session& sql, const std::string& userId,
                        const std::optional<std::string>& terminalId, std::int64_t nowMs);
void endSession(soci::session& sql, const std::string& sessionId, std::int64_t nowMs);
// Ends every open session of an account (deactivation, deletion).
void endSessionsOfUser(soci::session& sql, const std::string& userId, std::int64_t nowMs);

// The user behind the request's bearer token, or 401 when there is no token,
// it is not ours, or its session has ended (logout, account deactivated or
// deleted, 12 hours idle). Records the request for idle and presence tracking.
CurrentUser authenticate(ServerContext& ctx, const httplib::Request& request);
// The same checks for a token carried some other way (the dashboard's session cookie).
CurrentUser authenticateToken(ServerContext& ctx, const std::string& token);

}  // namespace orvanta::server
