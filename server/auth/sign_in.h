#pragma once

#include <orvanta_server/routes.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::server {

inline constexpr int kMaxFailedSignIns = 5;
inline constexpr std::int64_t kFailureWindowMs = 15LL * 60 * 1000;
inline constexpr std::int64_t kLockoutMs = 30LL * 60 * 1000;

// Whether sign-in for this e-mail key is refused for now: five failures
// within 15 minutes lock it for 30 minutes from the fifth.
bool signInLocked(soci::session& sql, const std::string& emailKey, std::int64_t nowMs);

void recordSignInFailure(soci::session& sql, const std::string& emailKey, std::int64_t nowMs);
void clearSignInFailures(soci::session& sql, const std::string& emailKey);

struct SignedInUser {
  CurrentUser user;
  std::string token;  // the bearer token of the new session
};

// Checks an e-mail and password as every sign-in does (lock-out, deactivated accounts, roles
// that name nothing) and opens a session, logging the attempt either way. Throws the HttpError
// the caller answers with: 429 while locked out, 401 for a wrong e-mail or password, 403.
SignedInUser signInWithPassword(Call& call, const std::string& email, const std::string& password);

}  // namespace orvanta::server
