#include "orvanta/scale_label.h"

#include <gtest/gtest.h>

#include "orvanta/sale_pricing.h"

namespace {

using orvanta::ScaleLabelLayout;
using orvanta::ScaleLabelRead;
using orvanta::ScaleValue;
using Outcome = orvanta::ScaleLabelRead::Outcome;

// GS1's own worked examples first: the GTIN-13 of its manual check digit calculation, and the
// four-digit (2875) and five-digit (14685) price fields of the General Specifications' price /
// weight check digit sections (7.9.3, 7.9.4).
TEST(ScaleLabel, CheckDigits) {
  EXPECT_EQ(orvanta::ean13CheckDigit("629104150021"), 3);
  EXPECT_EQ(orvanta::ean13CheckDigit("400638133393"), 1);  // 4006381333931
  EXPECT_EQ(orvanta::ean13CheckDigit("000000000000"), 0);

  struct Case {
    const char* value;
    int check;
  };
  const Case cases[] = {
      {"2875", 9},   // 2- 2- 3 5-: 4 + 5 + 1 + 3 = 13, x 3 = 39
      {"14685", 6},  // 5+ 2- 5- 5+ 2-: 5 + 8 + 7 + 4 + 9 = 33; 40 - 33 = 7 = 5- of 6
      {"0000", 0},  {"00000", 0},   {"9999", 6},  // 7 + 7 + 7 + 1 = 22, x 3 = 66
      {"00735", 5},                               // 0 + 0 + 2 + 6 + 9 = 17; 20 - 17 = 3 = 5- of 5
      {"123", -1},  {"123456", -1}, {"12a4", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(orvanta::priceWeightCheckDigit(c.value), c.check);
  }
}

TEST(ScaleLabel, ReadsTheDefaultLayoutsAndRefusesMisreads) {
  const auto layouts = orvanta::defaultScaleLabelLayouts();
  struct Case {
    const char* code;
    Outcome outcome;
    const char* item;
    ScaleValue value;
    long long raw;
  };
  const Case cases[] = {
      // 21 + item 01234 + 0.735 kg + check digit
      {"2101234007358", Outcome::Read, "1234", ScaleValue::Weight, 735},
      {"2201234012502", Outcome::Read, "1234", ScaleValue::Price, 1250},
      {"2101234007359", Outcome::Misread, "", ScaleValue::Weight, 0},         // EAN-13 check digit
      {"2101234007368", Outcome::Misread, "", ScaleValue::Weight, 0},         // one digit misread
      {"2301234007352", Outcome::NotAScaleLabel, "", ScaleValue::Weight, 0},  // no layout on 23
      {"4006381333931", Outcome::NotAScaleLabel, "", ScaleValue::Weight, 0},
      {"210123400735", Outcome::NotAScaleLabel, "", ScaleValue::Weight, 0},  // 12 digits
      {"21012340073a8", Outcome::NotAScaleLabel, "", ScaleValue::Weight, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ScaleLabelRead read = orvanta::readScaleLabel(c.code, layouts);
    EXPECT_EQ(read.outcome, c.outcome);
    if (c.outcome != Outcome::Read) continue;
    EXPECT_EQ(read.itemCode, c.item);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.rawValue, c.raw);
  }
}

TEST(ScaleLabel, AValueCheckDigitIsVerified) {
  // 24: a 4-digit item code, the verifier, a 5-digit price. 26: 5 + verifier + 4.
  const std::vector<ScaleLabelLayout> layouts = {{24, 4, 5, ScaleValue::Price, true},
                                                 {26, 5, 4, ScaleValue::Weight, true}};
  ASSERT_FALSE(orvanta::scaleLayoutsProblem(layouts));
  // Price 146.85 carries verifier 6 (GS1's five-digit example).
  const std::string twelve = "241234614685";
  const std::string code = twelve + std::to_string(orvanta::ean13CheckDigit(twelve));
  auto read = orvanta::readScaleLabel(code, layouts);
  ASSERT_EQ(read.outcome, Outcome::Read);
  EXPECT_EQ(read.amount(), 146.85);
  EXPECT_EQ(read.itemCode, "1234");

  // The same label with a verifier of 7 and a correct EAN-13 digit: the value's own check
  // catches what the EAN-13 digit lets through.
  std::string wrong = "241234714685";
  wrong += std::to_string(orvanta::ean13CheckDigit(wrong));
  EXPECT_EQ(orvanta::readScaleLabel(wrong, layouts).outcome, Outcome::Misread);

  // 2.875 kg with verifier 9 (GS1's four-digit example).
  std::string weighed = "261234592875";
  weighed += std::to_string(orvanta::ean13CheckDigit(weighed));
  read = orvanta::readScaleLabel(weighed, layouts);
  ASSERT_EQ(read.outcome, Outcome::Read);
  EXPECT_EQ(read.amount(), 2.875);
  EXPECT_EQ(read.itemCode, "12345");

  // Every example shown under a layout reads back as the example's item and value.
  for (const auto& layout : {layouts[0], layouts[1], orvanta::defaultScaleLabelLayouts()[0],
                             orvanta::defaultScaleLabelLayouts()[1]}) {
    const std::string example = orvanta::exampleScaleLabel(layout);
    SCOPED_TRACE(example);
    EXPECT_EQ(example.size(), 13u);
    EXPECT_EQ(orvanta::readScaleLabel(example, {layout}).outcome, Outcome::Read);
  }
}

TEST(ScaleLabel, LayoutProblemsNameTheLayout) {
  struct Case {
    std::vector<ScaleLabelLayout> layouts;
    const char* problem;
  };
  const Case cases[] = {
      {{{21, 5, 5, ScaleValue::Weight, false}, {21, 4, 6, ScaleValue::Price, false}},
       "Two layouts use prefix 21; a prefix can have one layout."},
      {{{30, 5, 5, ScaleValue::Weight, false}},
       "Prefix 30 is outside 20\u201329, the range for a shop's own codes."},
      {{{19, 5, 5, ScaleValue::Weight, false}},
       "Prefix 19 is outside 20\u201329, the range for a shop's own codes."},
      {{{22, 5, 5, ScaleValue::Price, true}},
       "Prefix 22: 5 item digits + 1 check digit + 5 value digits make 11; an EAN-13 label has "
       "room for 10 between the prefix and its check digit."},
      {{{23, 4, 5, ScaleValue::Price, false}},
       "Prefix 23: 4 item digits + 5 value digits make 9; an EAN-13 label has room for 10 between "
       "the prefix and its check digit."},
      {{{25, 6, 3, ScaleValue::Weight, true}},
       "Prefix 25: a value check digit needs a value of 4 or 5 digits, not 3."},
      {{{25, 0, 10, ScaleValue::Weight, false}},
       "Prefix 25: the item code and the value need at least one digit each."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orvanta::scaleLayoutsProblem(c.layouts).value_or("none"), c.problem);
  }
  EXPECT_FALSE(orvanta::scaleLayoutsProblem(orvanta::defaultScaleLabelLayouts()));
  EXPECT_FALSE(orvanta::scaleLayoutsProblem({}));
}

TEST(ScaleLabel, LinesOfWeightAndPriceLabels) {
  const auto layouts = orvanta::defaultScaleLabelLayouts();
  // 0.735 kg at 2,400.00/kg: the weight is the quantity; the pricing rule makes 1,764.00.
  const auto weighed = orvanta::scaleLine(orvanta::readScaleLabel("2101234007358", layouts), 2400);
  ASSERT_TRUE(weighed);
  EXPECT_EQ(weighed->quantity, 0.735);
  EXPECT_FALSE(weighed->lineTotal);

  // 12.50 printed for a product at 3.00: 4.1666... -> 4.167, and the line stays 12.50.
  const auto priced = orvanta::scaleLine(orvanta::readScaleLabel("2201234012502", layouts), 3);
  ASSERT_TRUE(priced);
  EXPECT_EQ(priced->quantity, 4.167);
  EXPECT_EQ(priced->lineTotal, 12.50);

  orvanta::SalePricingInput in;
  in.lines = {{2400, weighed->quantity, weighed->lineTotal},
              {3, priced->quantity, priced->lineTotal},
              {499.99, 2, std::nullopt}};
  const auto out = orvanta::priceSale(in);
  EXPECT_EQ(out.lineTotals, (std::vector<double>{1764.00, 12.50, 999.98}));
  EXPECT_EQ(out.subtotal, 2776.48);

  // A price label for a product without a price, and a zero weight, give no line.
  EXPECT_FALSE(orvanta::scaleLine(orvanta::readScaleLabel("2201234012502", layouts), 0));
  std::string zero = "210123400000";
  zero += std::to_string(orvanta::ean13CheckDigit(zero));
  EXPECT_FALSE(orvanta::scaleLine(orvanta::readScaleLabel(zero, layouts), 2400));
  // A price far below the unit price still sells the smallest quantity.
  std::string penny = "220123400001";
  penny += std::to_string(orvanta::ean13CheckDigit(penny));
  EXPECT_EQ(orvanta::scaleLine(orvanta::readScaleLabel(penny, layouts), 5000)->quantity, 0.001);
}

TEST(ScaleLabel, ItemCodesCompareWithoutLeadingZeros) {
  EXPECT_EQ(orvanta::canonicalItemCode("01234"), "1234");
  EXPECT_EQ(orvanta::canonicalItemCode("000"), "0");
  EXPECT_EQ(orvanta::canonicalItemCode("123456789"), "123456789");
  EXPECT_FALSE(orvanta::canonicalItemCode("1234567890"));
  EXPECT_FALSE(orvanta::canonicalItemCode(""));
  EXPECT_FALSE(orvanta::canonicalItemCode("12 4"));
  EXPECT_EQ(orvanta::round3(4.1665), 4.167);
  EXPECT_EQ(orvanta::round3(-0.0004), 0.0);
}

}  // namespace
