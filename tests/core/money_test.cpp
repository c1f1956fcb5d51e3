/*
 * Checks the display text of an amount: symbol, then sign, comma-grouped digits and two decimals.
 */
#include "orvanta/money.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Money, SymbolSignGroupsAndTwoDecimals) {
  struct Case {
    double value;
    const char* symbol;
    const char* text;
  };
  // Rounding follows the stored double: 1.005 lies just below the half and gives 1.00, while 0.125
  // is exact and goes up. 999.999 carries into a new group.
  const std::vector<Case> cases = {
      {1234.5, "₦", "₦1,234.50"},
      {0, "₦", "₦0.00"},
      {999.999, "₦", "₦1,000.00"},
      {999.99, "₦", "₦999.99"},
      {-1234567.891, "$", "$-1,234,567.89"},
      {12, "", "12.00"},
      {100000, "", "100,000.00"},
      {1000000, "KSh", "KSh1,000,000.00"},
      {1.005, "₦", "₦1.00"},
      {0.125, "€", "€0.13"},
      {-0.125, "", "-0.13"},
      {-0.0, "₦", "₦0.00"},
      // The sign follows the value, not its rounded text.
      {-0.001, "$", "$-0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(orvanta::money(c.value, c.symbol), c.text) << c.text;
}

}  // namespace
