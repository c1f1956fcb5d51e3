#pragma once

#include <optional>
#include <string>
#include <vector>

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

struct DiscountRuleTerms {
  std::string name;
  double minAmount = 0;
  bool percent = true;  // false: a flat amount
  double value = 0;
};

struct SaleAmounts {
  double subtotal = 0;
  double discount = 0;
  std::optional<std::string> appliedRule;
  double tax = 0;
  double consumptionCharge = 0;
  double total = 0;
};

// Fills each line's lineTotal and works out the sale's amounts. Every intermediate amount is
// rounded to hundredths (halves away from zero), so the stored figures add up exactly as printed.
// A cashier's discount above 0 wins over the rules; otherwise the active rule giving the most
// money off applies (`rules` holds only active ones). A discount never exceeds the subtotal.
SaleAmounts priceSale(std::vector<PricedLine>& lines, double cashierDiscount,
                      double consumptionCharge, double taxRatePercent,
                      const std::vector<DiscountRuleTerms>& rules);

// The money a rule takes off a subtotal, or nothing when the subtotal is below its minimum.
std::optional<double> ruleDiscount(const DiscountRuleTerms& rule, double subtotal);

}  // namespace orvanta::server::sales
