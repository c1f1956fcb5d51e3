#pragma once

#include <orvanta/sale_pricing.h>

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
  long long quantity = 0;
  double lineTotal = 0;  // unitPrice x quantity, rounded to hundredths
};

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
