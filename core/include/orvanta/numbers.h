#pragma once

#include <string>

namespace orvanta {

// Shortest text that reads back as the same double, with ".0" kept on whole numbers:
// 12 -> "12.0", 7.5 -> "7.5", 0.1 -> "0.1", -3 -> "-3.0".
// Plain notation for 1e-6 <= |value| < 1e21 (and zero); outside that range exponent notation
// with the shortest exponent: 1e21 -> "1e+21", 1.5e-7 -> "1.5e-7".
// Infinities and NaN give "Infinity", "-Infinity" and "NaN".
std::string formatShortest(double value);

// Exactly two decimals, rounded from the exact value the double holds (not from its shortest
// text), an exact half going away from zero:
//   0.125 -> "0.13", -0.125 -> "-0.13" (both exact halves in binary)
//   1.005 -> "1.00", 2.675 -> "2.67"   (stored slightly below the written value)
// No thousands separators. A negative value that rounds to zero keeps its sign ("-0.00");
// negative zero itself gives "0.00". Infinities and NaN give "Infinity", "-Infinity", "NaN".
std::string formatFixed2(double value);

// Rounds an amount to hundredths the way every amount of a sale is rounded: multiply by 100 in
// binary floating point, round to the nearest whole number with halves away from zero, divide
// by 100. The product decides, not the exact binary value, so 1.005 -> 1.00 (100.49999...) but
// 1.115 -> 1.12 and 2.675 -> 2.68 (their products round to exact halves). A zero result is
// always +0.0; infinities and NaN are returned unchanged.
double round2(double value);

}  // namespace orvanta
