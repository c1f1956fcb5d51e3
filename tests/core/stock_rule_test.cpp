#include <gtest/gtest.h>

#include "orvanta/stock_rule.h"

namespace {

TEST(StockRule, OnlyManagersSellBeyondTheStock) {
  for (const char* role : {"SUPER_ADMIN", "ADMIN", "SUPERVISOR"})
    EXPECT_TRUE(orvanta::maySellBeyondStock(role)) << role;
  for (const char* role : {"FRONT_DESK", "DATA_ENTRY", "", "super_admin"})
    EXPECT_FALSE(orvanta::maySellBeyondStock(role)) << role;
}

TEST(StockRule, AShortfallIsMoreThanTheStockOfATrackedProduct) {
  struct Case {
    bool unlimited;
    double stock;
    double wanted;
    bool beyond;
  };
  const Case cases[] = {
      {false, 1, 1, false},           {false, 1, 2, true}, {false, 0, 1, true},
      {false, -1, 1, true},           {true, 0, 5, false}, {false, 0.5, 1, true},
      {false, 0.1 + 0.2, 0.3, false},  // 0.30000000000000004 in binary
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orvanta::beyondStock(c.unlimited, c.stock, c.wanted), c.beyond)
        << c.stock << " for " << c.wanted;
  }
  EXPECT_EQ(orvanta::stockShortfallText("Tea", 1, 2),
            "\"Tea\" has 1 in stock and this sale needs 2.");
  EXPECT_EQ(orvanta::stockShortfallText("Rice", 2.5, 3),
            "\"Rice\" has 2.5 in stock and this sale needs 3.");
  EXPECT_EQ(orvanta::beyondStockRefusal("Tea", -1, 1),
            "Out of stock: \"Tea\" has none in stock and this sale needs 1. Only a supervisor or "
            "an admin can sell beyond the stock.");
}

}  // namespace
