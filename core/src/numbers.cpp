#include "orvanta/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace orvanta {

namespace {

// Room for the integer digits of the largest double (309) plus sign, point and decimals.
constexpr std::size_t kBufferSize = 400;

std::string nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

std::string toChars(double value, std::chars_format format) {
  std::array<char, kBufferSize> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, format);
  return std::string(buf.data(), res.ptr);
}

std::string toCharsFixed(double value, int precision) {
  std::array<char, kBufferSize> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                           precision);
  return std::string(buf.data(), res.ptr);
}

// A double lies exactly halfway between two hundredths only when it is an odd number of eighths
// (x = (2m+1)/200 must be a binary fraction, which forces 25 | 2m+1). Scaling by 8 is exact.
bool isExactHalfOfHundredth(double value) {
  double eighths = value * 8.0;
  if (!std::isfinite(eighths) || std::trunc(eighths) != eighths) return false;
  return std::fmod(eighths, 2.0) != 0.0;
}

// Adds one to the last digit of a run of decimal digits with an optional '.', carrying left.
void incrementLastDigit(std::string& digits) {
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string formatShortest(double value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  double magnitude = std::fabs(value);
  if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
    std::string text = toChars(value, std::chars_format::fixed);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // Exponent form: drop the '+'-less zero padding of the exponent ("1e-07" -> "1e-7").
  std::string text = toChars(value, std::chars_format::scientific);
  auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  char sign = text[e + 1];
  std::string exponent = text.substr(e + 2);
  exponent.erase(0, exponent.find_first_not_of('0'));
  return mantissa + 'e' + sign + exponent;
}

std::string formatFixed2(double value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  if (value == 0.0) return "0.00";
  if (!isExactHalfOfHundredth(value)) {
    // Correctly rounded from the exact binary value; only exact halves need our own rule.
    return toCharsFixed(value, 2);
  }
  // An odd number of eighths has exactly three decimals, so this text is exact ("d.dd5").
  std::string text = toCharsFixed(value, 3);
  text.pop_back();
  bool negative = text.front() == '-';
  std::string magnitude = negative ? text.substr(1) : text;
  incrementLastDigit(magnitude);
  return negative ? "-" + magnitude : magnitude;
}

double round2(double value) {
  if (!std::isfinite(value)) return value;
  // Doubles of 2^53 and beyond are whole numbers already, and scaling them could overflow.
  if (std::fabs(value) >= 9007199254740992.0) return value;
  return std::round(value * 100.0) / 100.0 + 0.0;  // + 0.0 turns -0.0 into +0.0
}

}  // namespace orvanta
