#pragma once

// The money of a sale, worked out once for the till's cart and the server's stored sale, so the
// amount on the screen is the amount charged.

#include <optional>
#include <string>
#include <vector>

namespace orvanta {

struct PricingLine {
  double unitPrice = 0;
  long long quantity = 0;
};

// A spend-threshold rule: a percentage of the subtotal or a flat amount off once the subtotal
// reaches minAmount.
struct DiscountRuleTerms {
  std::string name;
  double minAmount = 0;
  bool percent = true;  // false: a flat amount
  double value = 0;
};

struct SalePricingInput {
  std::vector<PricingLine> lines;
  double manualDiscount = 0;  // as the cashier typed it; 0 is no typed discount
  double consumptionCharge = 0;
  double taxRatePercent = 0;
  std::vector<DiscountRuleTerms> activeRules;
  std::optional<double> tendered;  // cash handed over, when there is some
};

struct SalePricing {
  std::vector<double> lineTotals;  // per line, in line order
  double subtotal = 0;
  double discount = 0;
  std::optional<std::string> appliedRule;  // set when the discount is a rule's
  // A discount was typed but the rule's takes more off, so the rule's is the one taken.
  bool typedDiscountSetAside = false;
  double taxable = 0;
  double tax = 0;
  double consumptionCharge = 0;
  double total = 0;
  std::optional<double> tendered;  // rounded to hundredths
  double change = 0;               // never below 0
  bool tenderCoversTotal = false;  // false also when nothing was tendered
};

// Every amount is rounded to hundredths as it is made (round2), so the stored figures add up
// exactly as printed:
// - line total = unit price x quantity; subtotal = sum of line totals;
// - discount: whichever takes more off, the typed one (a positive one never beyond the subtotal)
//   or the best active rule's (the most money off, the first of equal ones); on a tie the rule,
//   which the receipt can name. Without a rule that applies, a typed discount is used as typed;
// - taxable = subtotal - discount, not below 0; VAT = taxable x (rate / 100);
// - total = taxable + VAT + consumption charge (the charge is neither discounted nor taxed);
// - change = tendered - total, not below 0.
SalePricing priceSale(const SalePricingInput& input);

// The money a rule takes off a subtotal, never more than the subtotal, or nothing when the
// subtotal is below its minimum.
std::optional<double> ruleDiscount(const DiscountRuleTerms& rule, double subtotal);

}  // namespace orvanta
