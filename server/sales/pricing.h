#pragma once

#include <orvanta/sale_pricing.h>
#include <orvanta/scale_label.h>

#include <optional>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace orvanta::server::sales {

// One line of a sale as the server prices it: the stored product's price at this moment.
struct PricedLine {
  std::string productId;
  std::string name;
  double unitPrice = 0;
  double costPrice = 0;
  double quantity = 0;
  double lineTotal = 0;  // unitPrice x quantity, rounded to hundredths, or a price label's amount
  std::optional<double> labelTotal;  // the amount a price label printed
};

// The line a scale label gives for this product: its quantity, and its amount for a price
// label. Throws 400 when the label does not read, is not this product's or gives no quantity.
// `stated` is the quantity the till sent, which must be the label's.
void applyScaleLabel(PricedLine& line, const std::string& labelCode,
                     const std::optional<std::string>& productScaleCode,
                     const std::vector<orvanta::ScaleLabelLayout>& layouts,
                     std::optional<double> stated);

using orvanta::DiscountRuleTerms;
using SaleAmounts = orvanta::SalePricing;

// The business's active spend-threshold rules, oldest first (the first of equally good rules
// is the one a sale gets).
std::vector<DiscountRuleTerms> loadActiveRules(soci::session& sql);

// Prices the lines by the shared sale rule (orvanta::priceSale, the one the till's cart shows)
// and fills each line's lineTotal. `rules` holds only the active ones.
SaleAmounts priceSale(std::vector<PricedLine>& lines, double cashierDiscount,
                      double consumptionCharge, double taxRatePercent,
                      const std::vector<DiscountRuleTerms>& rules,
                      std::optional<double> tendered = std::nullopt);

}  // namespace orvanta::server::sales
