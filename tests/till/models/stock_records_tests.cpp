// Stock quantities as the screens write them, and a count taking in one entry's answer.
#include <gtest/gtest.h>

#include <cmath>

#include "models/stock_records.h"

namespace {

TEST(StockQuantityText, WholeFiguresLoseTheirFractionAndSignsShow) {
  const struct {
    double value;
    const char* plain;
    const char* signedText;
  } cases[] = {
      {12, "12", "+12"},   {2.5, "2.5", "+2.5"},
      {-3, "3", "−3"},     {0.1 + 0.2, "0.3", "+0.3"},
      {-0.0, "0", "0"},    {1.0005, "1.001", "+1.001"},
      {-0.0001, "0", "0"}, {1234567, "1234567", "+1234567"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quantityText(std::fabs(c.value)).toStdString(), c.plain) << c.value;
    EXPECT_EQ(signedQuantityText(c.value).toStdString(), c.signedText) << c.value;
  }
}

TEST(StockCountEntry, ReplacesItsLineAndTheTotals) {
  StockCount count = StockCount::fromJson(
      {{"id", "k1"},
       {"status", "OPEN"},
       {"lines",
        {{{"productId", "a"}, {"expected", 4.0}}, {{"productId", "b"}, {"expected", 9.0}}}}});
  count.apply(StockCountEntry::fromJson({{"line",
                                          {{"productId", "b"},
                                           {"expected", 9.0},
                                           {"counted", 7.0},
                                           {"difference", -2.0},
                                           {"differenceValue", -40.0}}},
                                         {"countedLines", 1},
                                         {"varianceQty", -2.0},
                                         {"varianceValue", -40.0}}));
  ASSERT_EQ(count.lines.size(), 2);
  EXPECT_FALSE(count.lines[0].counted.has_value());
  EXPECT_EQ(count.lines[1].counted, 7.0);
  EXPECT_EQ(count.lines[1].differenceValue, -40.0);
  EXPECT_EQ(count.countedLines, 1);
  EXPECT_EQ(count.varianceValue, -40.0);
  EXPECT_EQ(stockKindLabel("RECEIVED").toStdString(), "Received");
  EXPECT_EQ(stockKindLabel("SOMETHING_NEW").toStdString(), "SOMETHING_NEW");
}

}  // namespace
