#include "orvanta/sale_pricing.h"

#include <algorithm>

#include "orvanta/numbers.h"

namespace orvanta {

std::optional<double> ruleDiscount(const DiscountRuleTerms& rule, double subtotal) {
  if (rule.minAmount > subtotal) return std::nullopt;
  const double amount = rule.percent ? round2(subtotal * rule.value / 100) : round2(rule.value);
  return std::min(amount, subtotal);
}

SalePricing priceSale(const SalePricingInput& input) {
  SalePricing out;
  for (const auto& line : input.lines) {
    const double lineTotal = round2(line.unitPrice * static_cast<double>(line.quantity));
    out.lineTotals.push_back(lineTotal);
    out.subtotal = round2(out.subtotal + lineTotal);
  }

  // The customer gets the better of the two, never both: a typed discount that gives less than
  // the shop's own offer must not raise the price.
  std::optional<double> best;
  for (const auto& rule : input.activeRules) {
    const auto amount = ruleDiscount(rule, out.subtotal);
    // The first of equally good rules keeps the sale, so the outcome does not flicker.
    if (amount && *amount > 0 && (!best || *amount > *best)) {
      best = *amount;
      out.appliedRule = rule.name;
    }
  }
  const bool typed = input.manualDiscount != 0;
  const double typedAmount = std::min(round2(input.manualDiscount), out.subtotal);
  if (typed && (!best || typedAmount > *best)) {
    out.discount = typedAmount;
    out.appliedRule.reset();
  } else if (best) {
    out.discount = *best;
    out.typedDiscountSetAside = typed;
  }

  out.taxable = std::max(0.0, round2(out.subtotal - out.discount));
  out.tax = round2(out.taxable * (input.taxRatePercent / 100));
  out.consumptionCharge = round2(input.consumptionCharge);
  out.total = round2(out.taxable + out.tax + out.consumptionCharge);
  if (input.tendered) {
    out.tendered = round2(*input.tendered);
    out.tenderCoversTotal = *out.tendered >= out.total;
    out.change = std::max(0.0, round2(*out.tendered - out.total));
  }
  return out;
}

}  // namespace orvanta
