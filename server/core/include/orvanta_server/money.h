#pragma once

#include <initializer_list>

namespace orvanta::server {

// The largest amount the server accepts or records; far above any real
// price or total, far below where doubles stop holding whole hundredths.
inline constexpr double kMaxAmount = 1'000'000'000'000.0;
inline constexpr const char* kMaxAmountText = "1,000,000,000,000.00";

// 400 `message` unless every amount is finite and within kMaxAmount.
void requireRecordable(std::initializer_list<double> amounts, const char* message);

}  // namespace orvanta::server
