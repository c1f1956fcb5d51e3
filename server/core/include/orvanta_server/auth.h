#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::server {

enum class Role { SuperAdmin, Admin, Supervisor, DataEntry, FrontDesk };

// "SUPER_ADMIN", "ADMIN", "SUPERVISOR", "DATA_ENTRY", "FRONT_DESK".
const char* roleText(Role role);
std::optional<Role> roleFromText(std::string_view text);

// argon2id through libsodium; the result embeds salt and parameters.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);

// HS256 JSON Web Token naming a user ("sub") and a server-side session ("sid").
struct TokenClaims {
  std::string userId;
  std::string sessionId;
};
std::string signToken(const std::string& secret, const TokenClaims& claims,
                      std::int64_t issuedAtSec);
// None unless the token is well formed, HS256 and signed with secret.
std::optional<TokenClaims> verifyToken(const std::string& secret, const std::string& token);

}  // namespace orvanta::server
