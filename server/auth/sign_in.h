#pragma once

#include <orvanta_server/context.h>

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

}  // namespace orvanta::server
