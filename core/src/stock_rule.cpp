#include "orvanta/stock_rule.h"

#include <cmath>

namespace orvanta {

namespace {

// Stock quantities may have fractions; whole counts read without a decimal point.
std::string countText(double value) {
  if (std::nearbyint(value) == value) return std::to_string(static_cast<long long>(value));
  std::string text = std::to_string(value);  // six decimals
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

bool maySellBeyondStock(std::string_view role) {
  return role == "SUPER_ADMIN" || role == "ADMIN" || role == "SUPERVISOR";
}

bool beyondStock(bool unlimitedStock, double stock, double wanted) {
  // A count kept in binary fractions may sit a hair below the whole number it stands for.
  return !unlimitedStock && wanted > stock + 1e-9;
}

std::string stockShortfallText(std::string_view name, double stock, double wanted) {
  const std::string held = stock > 0 ? countText(stock) + " in stock" : "none in stock";
  return "\"" + std::string(name) + "\" has " + held + " and this sale needs " + countText(wanted) +
         ".";
}

std::string beyondStockRefusal(std::string_view name, double stock, double wanted) {
  return "Out of stock: " + stockShortfallText(name, stock, wanted) +
         " Only a supervisor or an admin can sell beyond the stock.";
}

}  // namespace orvanta
