#include "orvanta/tender.h"
#include "orvanta/numbers.h"
#include "orvanta/sale_pricing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvanta::RefundableLine;
using orvanta::RefundableSale;
using orvanta::round2;

struct SplitCase {
  std::string name;
  double total;
  std::vector<orvanta::TenderPart> parts;
  bool covers;
  bool nonCashTooMuch;
  double change;
  std::vector<double> applied;
};

TEST(SplitTender, CashCoversTheRestAndAloneGivesChange) {
  const std::vector<SplitCase> cases = {
      {"exact, no change", 100, {{"CASH", 40}, {"CARD", 60}}, true, false, 0, {40, 60}},
      {"cash over the rest", 100, {{"CARD", 60}, {"CASH", 50}}, true, false, 10, {60, 40}},
      {"card and transfer only", 100, {{"CARD", 30}, {"TRANSFER", 70}}, true, false, 0, {30, 70}},
      {"card and transfer short", 100, {{"CARD", 30}, {"TRANSFER", 60}}, false, false, 0, {30, 60}},
      {"cash short", 100, {{"CARD", 30}, {"CASH", 60}}, false, false, 0, {30, 60}},
      {"card over the total", 100, {{"CARD", 80}, {"TRANSFER", 30}}, false, true, 0, {80, 30}},
      {"card over, cash too", 100, {{"CARD", 120}, {"CASH", 10}}, false, true, 10, {120, 0}},
      {"change off the last cash part first",
       100,
       {{"CASH", 50}, {"CARD", 20}, {"CASH", 45}},
       true,
       false,
       15,
       {50, 20, 30}},
      {"change larger than the last cash part",
       10,
       {{"CASH", 20}, {"CASH", 5}},
       true,
       false,
       15,
       {10, 0}},
      {"hundredths",
       4131.24,
       {{"TRANSFER", 2000.01}, {"CASH", 2200}},
       true,
       false,
       68.77,
       {2000.01, 2131.23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = orvanta::splitTender(c.total, c.parts);
    EXPECT_EQ(out.covers, c.covers);
    EXPECT_EQ(out.nonCashTooMuch, c.nonCashTooMuch);
    EXPECT_EQ(out.change, c.change);
    EXPECT_EQ(out.applied, c.applied);
    if (out.covers) {
      double paid = 0;
      for (double a : out.applied) paid = round2(paid + a);
      EXPECT_EQ(paid, c.total);
    }
  }
}

// A sale priced by the one pricing rule, then returned in steps: the refunds must add up to the
// total to the kobo, and the charge goes back only with the last units.
struct ReturnCase {
  std::string name;
  orvanta::SalePricingInput sale;
  std::vector<std::vector<long long>> steps;  // units returned per line, one entry per return
};

TEST(Refunds, TheReturnsOfASaleAddUpToItsTotal) {
  const auto priced = [](std::vector<orvanta::PricingLine> lines, double discount, double charge,
                         double rate) {
    orvanta::SalePricingInput in;
    in.lines = std::move(lines);
    in.manualDiscount = discount;
    in.consumptionCharge = charge;
    in.taxRatePercent = rate;
    return in;
  };
  const std::vector<ReturnCase> cases = {
      {"worked example, one line at a time",
       priced({{1250.00, 3}, {499.99, 1}}, 500, 100, 7.5),
       {{1, 0}, {0, 1}, {2, 0}}},
      {"worked example, all at once", priced({{1250.00, 3}, {499.99, 1}}, 500, 100, 7.5), {{3, 1}}},
      {"thirds of a unit price", priced({{1.00, 3}}, 0, 0, 0), {{1}, {1}, {1}}},
      {"thirds with VAT and discount",
       priced({{10.00, 3}, {3.33, 7}}, 1.11, 0, 7.5),
       {{1, 2}, {1, 2}, {1, 2}, {0, 1}}},
      {"many tiny lines that round up",
       priced({{0.01, 1}, {0.01, 1}, {0.01, 1}}, 0.01, 0, 50),
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"discount larger than the goods: the charge is all that was paid",
       priced({{5.00, 2}}, 50, 20, 7.5),
       {{1}, {1}}},
      {"odd VAT split",
       priced({{0.07, 3}, {0.11, 5}, {19.99, 1}}, 0.05, 0.5, 7.5),
       {{1, 1, 0}, {1, 1, 1}, {0, 2, 0}, {1, 1, 0}}},
      {"a line returned whole before the rest",
       priced({{333.33, 1}, {666.67, 2}}, 100, 0, 12.5),
       {{1, 0}, {0, 1}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pricing = orvanta::priceSale(c.sale);
    RefundableSale sale;
    for (std::size_t i = 0; i < c.sale.lines.size(); ++i) {
      sale.lines.push_back({pricing.lineTotals[i], c.sale.lines[i].quantity, 0, 0});
    }
    sale.total = pricing.total;
    sale.consumptionCharge = pricing.consumptionCharge;
    sale.tax = pricing.tax;
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      const auto refund = orvanta::refundFor(sale, c.steps[step]);
      const bool last = step + 1 == c.steps.size();
      EXPECT_EQ(refund.takesLastUnits, last) << "step " << step;
      EXPECT_EQ(refund.consumptionCharge, last ? pricing.consumptionCharge : 0.0);
      double lines = 0;
      for (std::size_t i = 0; i < refund.lines.size(); ++i) {
        EXPECT_GE(refund.lines[i], 0.0);
        if (c.steps[step][i] == 0) {
          EXPECT_EQ(refund.lines[i], 0.0);
        }
        lines = round2(lines + refund.lines[i]);
        sale.lines[i].returned += c.steps[step][i];
        sale.lines[i].refunded = round2(sale.lines[i].refunded + refund.lines[i]);
      }
      EXPECT_EQ(refund.total, round2(lines + refund.consumptionCharge));
      EXPECT_GE(refund.tax, 0.0);
      EXPECT_LE(refund.tax, lines);
      sale.refunded = round2(sale.refunded + refund.total);
      sale.taxRefunded = round2(sale.taxRefunded + refund.tax);
      if (!last) {
        EXPECT_LE(sale.refunded, round2(pricing.total - pricing.consumptionCharge));
      }
    }
    EXPECT_EQ(sale.refunded, pricing.total);
    EXPECT_EQ(sale.taxRefunded, pricing.tax);
  }
}

TEST(Refunds, ALinesShareCarriesItsPartOfDiscountAndVat) {
  // Worked example: goods paid 4,031.24 (total less the charge of 100), spread 3,750 : 499.99
  // over a subtotal of 4,249.99: shares 3,556.98 and 474.26.
  RefundableSale sale;
  sale.lines = {{3750.00, 3, 0, 0}, {499.99, 1, 0, 0}};
  sale.total = 4131.24;
  sale.consumptionCharge = 100;
  sale.tax = 281.25;
  const auto one = orvanta::refundFor(sale, {1, 0});
  EXPECT_EQ(one.lines, (std::vector<double>{1185.66, 0}));  // 3,556.98 / 3, rounded
  EXPECT_EQ(one.total, 1185.66);
  EXPECT_EQ(one.tax, 82.72);  // the sale's VAT x 1,185.66 / 4,031.24
  const auto jam = orvanta::refundFor(sale, {0, 1});
  EXPECT_EQ(jam.lines, (std::vector<double>{0, 474.26}));
  // Everything at once: the whole total, charge included.
  const auto all = orvanta::refundFor(sale, {3, 1});
  EXPECT_EQ(all.total, 4131.24);
  EXPECT_EQ(all.consumptionCharge, 100);
  EXPECT_EQ(all.lines, (std::vector<double>{3556.98, 474.26}));
}

TEST(ShiftCash, ExpectedCashIsTheFloatAndEveryCashMove) {
  struct Case {
    orvanta::ShiftCash shift;
    double expected;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0}, 0},
      {{5000, 0, 0, 0, 0}, 5000},
      {{5000, 4131.24, 1186.06, 200, 1000.5}, 7144.68},
      {{0.1, 0.2, 0, 0, 0}, 0.3},
      {{100, 0, 250, 0, 0}, -150},  // refunds beyond the drawer: short, shown as it is
      {{5000, 1075, 0, 0, 500, 30000.5}, 35575.5},  // a room paid in cash
  };
  for (const auto& c : cases) EXPECT_EQ(orvanta::expectedCash(c.shift), c.expected);
}

}  // namespace
