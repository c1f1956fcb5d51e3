#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// The money text of the screens: the symbol, "-" for values below zero, the integer part grouped
// by thousands with commas, and two decimals rounded as formatFixed2 does.
//   money(1234.5, "₦") -> "₦1,234.50"    money(-1234567.891, "$") -> "$-1,234,567.89"
//   money(999.999, "₦") -> "₦1,000.00"   money(12, "") -> "12.00"
// The symbol is copied as given (UTF-8).
std::string money(double value, std::string_view symbol);

}  // namespace orvanta
