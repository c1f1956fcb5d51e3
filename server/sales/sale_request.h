#pragma once

#include <orvanta/stock_rule.h>
#include <orvanta_server/json_body.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::server::sales {

inline constexpr long long kMaxQuantity = orvanta::kMaxLineQuantity;

struct RequestedLine {
  std::string productId;
  long long quantity = 0;
};

// The cart as the till sends it, for a sale or a hold. Amounts are checked for type and sign;
// pricing happens later against the stored products.
struct CartRequest {
  std::vector<RequestedLine> items;
  double discountAmount = 0;
  double consumptionCharge = 0;
  std::string paymentMethod = "CASH";
  std::optional<std::string> transferBank;
};

// 400 with a message naming the first bad member. "SPLIT" is a payment method only where
// `allowSplit` says so (a sale, not a hold).
CartRequest readCart(const JsonBody& body, const std::string& emptyMessage,
                     bool allowSplit = false);

}  // namespace orvanta::server::sales
