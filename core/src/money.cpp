#include "orvanta/money.h"

#include "orvanta/numbers.h"

namespace orvanta {

std::string money(double value, std::string_view symbol) {
  std::string fixed = formatFixed2(value);
  if (!fixed.empty() && fixed.front() == '-') fixed.erase(0, 1);

  auto point = fixed.find('.');
  std::string integer = fixed.substr(0, point);
  std::string decimals = point == std::string::npos ? std::string() : fixed.substr(point);

  std::string grouped;
  grouped.reserve(integer.size() + integer.size() / 3);
  bool allDigits = integer.find_first_not_of("0123456789") == std::string::npos;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (allDigits && i > 0 && (integer.size() - i) % 3 == 0) grouped += ',';
    grouped += integer[i];
  }

  std::string text(symbol);
  if (value < 0) text += '-';
  return text + grouped + decimals;
}

}  // namespace orvanta
