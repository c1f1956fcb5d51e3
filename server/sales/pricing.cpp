#include "pricing.h"

#include <orvanta/numbers.h>

#include <algorithm>

namespace orvanta::server::sales {

std::optional<double> ruleDiscount(const DiscountRuleTerms& rule, double subtotal) {
  if (rule.minAmount > subtotal) return std::nullopt;
  const double amount =
      rule.percent ? orvanta::round2(subtotal * rule.value / 100.0) : orvanta::round2(rule.value);
  return std::min(amount, subtotal);
}

SaleAmounts priceSale(std::vector<PricedLine>& lines, double cashierDiscount,
                      double consumptionCharge, double taxRatePercent,
                      const std::vector<DiscountRuleTerms>& rules) {
  SaleAmounts out;
  for (auto& line : lines) {
    line.lineTotal = orvanta::round2(line.unitPrice * static_cast<double>(line.quantity));
    out.subtotal = orvanta::round2(out.subtotal + line.lineTotal);
  }

  if (cashierDiscount > 0) {
    out.discount = std::min(orvanta::round2(cashierDiscount), out.subtotal);
  } else {
    for (const auto& rule : rules) {
      const auto amount = ruleDiscount(rule, out.subtotal);
      // The first of equally good rules keeps the sale, so the outcome does not flicker.
      if (amount && *amount > 0 && (!out.appliedRule || *amount > out.discount)) {
        out.discount = *amount;
        out.appliedRule = rule.name;
      }
    }
  }

  const double taxable = orvanta::round2(out.subtotal - out.discount);
  out.tax = orvanta::round2(taxable * taxRatePercent / 100.0);
  out.consumptionCharge = orvanta::round2(consumptionCharge);
  out.total = orvanta::round2(taxable + out.tax + out.consumptionCharge);
  return out;
}

}  // namespace orvanta::server::sales
