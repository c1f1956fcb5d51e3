#pragma once

#include <nlohmann/json.hpp>

namespace orvanta::printing_test {

// A small cash sale's receipt: two loaves, paid 2000, 500 change.
inline nlohmann::json receipt() {
  return {{"businessName", "Corner Shop"},
          {"currencySymbol", "₦"},
          {"items", {{{"quantity", 2}, {"name", "Bread"}, {"lineTotal", 1500}}}},
          {"subtotal", 1500},
          {"taxAmount", 0},
          {"total", 1500},
          {"paymentMethod", "CASH"},
          {"amountTendered", 2000},
          {"changeDue", 500},
          {"cashierName", "Ada"}};
}

}  // namespace orvanta::printing_test
