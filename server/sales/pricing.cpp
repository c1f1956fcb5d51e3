#include "pricing.h"

#include "sale_request.h"

#include <orvanta_server/errors.h>
#include <orvanta_server/kept_statement.h>

#include <cmath>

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

void applyScaleLabel(PricedLine& line, const std::string& labelCode,
                     const std::optional<std::string>& productScaleCode,
                     const std::vector<orvanta::ScaleLabelLayout>& layouts,
                     std::optional<double> stated) {
  const orvanta::ScaleLabelRead label = orvanta::readScaleLabel(labelCode, layouts);
  if (label.outcome == orvanta::ScaleLabelRead::Outcome::Misread) {
    throw badRequest("This scale label didn't read correctly \u2014 scan it again.");
  }
  if (label.outcome != orvanta::ScaleLabelRead::Outcome::Read || !productScaleCode ||
      *productScaleCode != label.itemCode) {
    throw badRequest(kLabelDisagrees);
  }
  const auto scaled = orvanta::scaleLine(label, line.unitPrice);
  if (!scaled) throw badRequest(kLabelDisagrees);
  // The till works the quantity out by the same rule; a different one is another line.
  if (stated && std::fabs(*stated - scaled->quantity) > 0.0005) throw badRequest(kLabelDisagrees);
  line.quantity = scaled->quantity;
  line.labelTotal = scaled->lineTotal;
}

SaleAmounts priceSale(std::vector<PricedLine>& lines, double cashierDiscount,
                      double consumptionCharge, double taxRatePercent,
                      const std::vector<DiscountRuleTerms>& rules, std::optional<double> tendered) {
  orvanta::SalePricingInput input;
  for (const auto& line : lines) {
    input.lines.push_back({line.unitPrice, line.quantity, line.labelTotal});
  }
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
