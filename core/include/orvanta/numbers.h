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

// Rounds to hundredths by the rule of formatFixed2: the exact binary value decides, an exact
// half goes away from zero. The result is the double nearest to that decimal, i.e. the double
// that parsing formatFixed2(value) gives, so round2 is idempotent and formatFixed2(round2(x)) ==
// formatFixed2(x) apart from the sign of a zero result: a zero result is always +0.0.
// Infinities and NaN are returned unchanged.
double round2(double value);

}  // namespace orvanta
