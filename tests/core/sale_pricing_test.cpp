#include "orvanta/sale_pricing.h"

#include <gtest/gtest.h>

namespace {

using orvanta::DiscountRuleTerms;
using orvanta::priceSale;
using orvanta::SalePricingInput;

TEST(SalePricing, WorkedExampleWithTypedDiscountChargeAndChange) {
  SalePricingInput in;
  in.lines = {{1250.00, 3}, {499.99, 1}};
  in.manualDiscount = 500;
  in.consumptionCharge = 100;
  in.taxRatePercent = 7.5;
  in.tendered = 5000;
  const auto out = priceSale(in);
  EXPECT_EQ(out.lineTotals, (std::vector<double>{3750.00, 499.99}));
  EXPECT_EQ(out.subtotal, 4249.99);
  EXPECT_EQ(out.discount, 500);
  EXPECT_FALSE(out.appliedRule);
  EXPECT_EQ(out.taxable, 3749.99);
  EXPECT_EQ(out.tax, 281.25);
  EXPECT_EQ(out.total, 4131.24);
  EXPECT_EQ(out.change, 868.76);
  EXPECT_TRUE(out.tenderCoversTotal);
}

// VAT is taxable x (rate / 100): 1,007.00 x 0.075 is 75.52499... in binary, so VAT 75.52, while
// taxable x rate / 100 would give exactly 75.525 and 75.53.
TEST(SalePricing, VatIsTheTaxableTimesTheRateOverAHundred) {
  SalePricingInput in;
  in.lines = {{1007.00, 1}};
  in.taxRatePercent = 7.5;
  in.tendered = 1082.52;
  const auto out = priceSale(in);
  EXPECT_EQ(out.tax, 75.52);
  EXPECT_EQ(out.total, 1082.52);
  EXPECT_TRUE(out.tenderCoversTotal);
  EXPECT_EQ(out.change, 0);
}

TEST(SalePricing, TheBestRuleApplies) {
  const std::vector<DiscountRuleTerms> rules = {
      {"Five off", 10000, true, 5},
      {"Flat 540", 10000, false, 540},   // the same money as 5 % of 10,800: the first one stays
      {"Big spender", 50000, true, 10},  // not reached
      {"Zero", 0, true, 0},              // takes nothing, never named
  };
  SalePricingInput in;
  in.lines = {{10800.00, 1}};
  in.activeRules = rules;
  in.tendered = 11000;
  auto out = priceSale(in);
  EXPECT_EQ(out.appliedRule, "Five off");
  EXPECT_EQ(out.discount, 540);
  EXPECT_EQ(out.total, 10260);
  EXPECT_EQ(out.change, 740);
  EXPECT_FALSE(out.typedDiscountSetAside);

  in.activeRules[1].value = 541;
  EXPECT_EQ(priceSale(in).appliedRule, "Flat 540");

  in.lines = {{9999.99, 1}};  // one kobo under every threshold
  out = priceSale(in);
  EXPECT_FALSE(out.appliedRule);
  EXPECT_EQ(out.discount, 0);
}

// A typed discount and a rule never add up: the one taking more off is taken, and a typed one
// that loses is said to be set aside. The basket: 11,900 at 7.5 % VAT, 10 % off over 10,000.
TEST(SalePricing, TheTypedDiscountOrTheRuleWhicheverTakesMoreOff) {
  struct Case {
    const char* what;
    double typed;
    double discount;
    bool rule;
    bool setAside;
    double total;
  };
  const Case cases[] = {
      {"nothing typed", 0, 1190, true, false, 11513.25},
      {"a smaller typed discount loses", 500, 1190, true, true, 11513.25},
      {"an equal one: the rule, which the receipt names", 1190, 1190, true, true, 11513.25},
      {"one kobo more wins", 1190.01, 1190.01, false, false, 11513.24},
      {"a larger one wins", 2000, 2000, false, false, 10642.50},
      {"a negative one never beats a rule", -100, 1190, true, true, 11513.25},
      {"beyond the subtotal: the subtotal", 50000, 11900, false, false, 0},
  };
  for (const Case& c : cases) {
    SalePricingInput in;
    in.lines = {{11900.00, 1}};
    in.taxRatePercent = 7.5;
    in.activeRules = {{"Ten off", 10000, true, 10}};
    in.manualDiscount = c.typed;
    const auto out = priceSale(in);
    EXPECT_EQ(out.discount, c.discount) << c.what;
    EXPECT_EQ(out.appliedRule.has_value(), c.rule) << c.what;
    EXPECT_EQ(out.typedDiscountSetAside, c.setAside) << c.what;
    EXPECT_EQ(out.total, c.total) << c.what;
  }

  // Without a rule that applies, a typed discount is taken as typed, a negative one too.
  SalePricingInput in;
  in.lines = {{9000.00, 1}};
  in.activeRules = {{"Ten off", 10000, true, 10}};
  in.manualDiscount = -100;
  auto out = priceSale(in);
  EXPECT_EQ(out.discount, -100);
  EXPECT_FALSE(out.typedDiscountSetAside);
  EXPECT_EQ(out.total, 9100);
  in.manualDiscount = 100;
  EXPECT_EQ(priceSale(in).total, 8900);
}

TEST(SalePricing, ADiscountNeverGoesBeyondTheSubtotal) {
  SalePricingInput in;
  in.lines = {{100, 2}};
  in.consumptionCharge = 50;
  in.taxRatePercent = 15;
  in.manualDiscount = 1000;
  auto out = priceSale(in);
  EXPECT_EQ(out.discount, 200);
  EXPECT_EQ(out.taxable, 0);
  EXPECT_EQ(out.tax, 0);
  EXPECT_EQ(out.total, 50);  // the charge alone

  in.manualDiscount = 0;
  in.activeRules = {{"Flat", 0, false, 5000}};
  out = priceSale(in);
  EXPECT_EQ(out.discount, 200);
  EXPECT_EQ(out.appliedRule, "Flat");
}

TEST(SalePricing, ShortTenderIsNotCoveredAndGivesNoChange) {
  SalePricingInput in;
  in.lines = {{0.1, 3}};  // 0.30000000000000004 before rounding
  EXPECT_EQ(priceSale(in).lineTotals[0], 0.3);
  in.tendered = 0.29;
  auto out = priceSale(in);
  EXPECT_FALSE(out.tenderCoversTotal);
  EXPECT_EQ(out.change, 0);
  in.tendered.reset();
  EXPECT_FALSE(priceSale(in).tenderCoversTotal);
}

}  // namespace
