#pragma once

#include "shop_settings.h"

#include <nlohmann/json.hpp>

namespace orvanta::server::sales {

// The receipt object of a stored sale (as loadSale gives it) with the business's details of
// today: what the till prints and shows when the sale is made, and again for a reprint.
nlohmann::json saleReceipt(const nlohmann::json& sale, const ShopSettings& shop);

}  // namespace orvanta::server::sales
