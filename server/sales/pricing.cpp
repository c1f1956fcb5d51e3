#include "pricing.h"

#include <orvanta_server/kept_statement.h>

namespace orvanta::server::sales {

std::vector<DiscountRuleTerms> loadActiveRules(soci::session& sql) {
  std::vector<DiscountRuleTerms> rules;
  KeptStatement q(sql,
                  "SELECT name, min_amount, discount_type, discount_value FROM discount_rules "
                  "WHERE active = 1 ORDER BY created_ms, id");
  while (q.step()) {
    rules.push_back({q.text(0), q.number(1), q.text(2) == "PERCENT", q.number(3)});
  }
  return rules;
}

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
