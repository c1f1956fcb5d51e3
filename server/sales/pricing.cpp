#include "pricing.h"

namespace orvanta::server::sales {

SaleAmounts priceSale(std::vector<PricedLine>& lines, double cashierDiscount,
                      double consumptionCharge, double taxRatePercent,
                      const std::vector<DiscountRuleTerms>& rules, std::optional<double> tendered) {
  orvanta::SalePricingInput input;
  for (const auto& line : lines) input.lines.push_back({line.unitPrice, line.quantity});
  input.manualDiscount = cashierDiscount;
  input.consumptionCharge = consumptionCharge;
  input.taxRatePercent = taxRatePercent;
  input.activeRules = rules;
  input.tendered = tendered;
  SaleAmounts out = orvanta::priceSale(input);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].lineTotal = out.lineTotals[i];
  return out;
}

}  // namespace orvanta::server::sales
