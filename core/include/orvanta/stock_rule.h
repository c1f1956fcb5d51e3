#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// When a sale may take a product's stock below zero. The goods are at the counter, so the count
// on record is behind; a supervisor or admin may sell them anyway ("SUPER_ADMIN", "ADMIN",
// "SUPERVISOR"), a cashier ("FRONT_DESK") may not. The till asks before it adds such an item, and
// the server refuses the sale from a role that may not, so another till's sale of the last unit
// cannot slip through either.

bool maySellBeyondStock(std::string_view role);

// The most of one product a sale line takes; every product sells in whole units from 1.
inline constexpr long long kMaxLineQuantity = 100000;

// Whether `wanted` units of a tracked product come to more than its stock.
bool beyondStock(bool unlimitedStock, double stock, double wanted);

// "\"Tea\" has 1 in stock and this sale needs 2." ("none in stock" at or below zero).
std::string stockShortfallText(std::string_view name, double stock, double wanted);

// The refusal for a role that may not sell beyond the stock.
std::string beyondStockRefusal(std::string_view name, double stock, double wanted);

}  // namespace orvanta
