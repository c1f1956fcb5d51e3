#pragma once

#include "sale_tables.h"

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::sales {

inline constexpr int kMaxListedSales = 500;

// A stored quantity as JSON: whole quantities as integers (3, not 3.0), so receipts print "3 x".
nlohmann::json quantityJson(double quantity);

// One stored sale with its lines, as reports list it, or none.
std::optional<nlohmann::json> loadSale(soci::session& sql, const std::string& id);

// Sales of the local days from..to inclusive ("YYYY-MM-DD"), newest first, at most 500.
nlohmann::json loadSalesBetween(soci::session& sql, const std::string& fromDay,
                                const std::string& toDay);
// The same from the given tables; shopId picks the shop when they are kept per shop.
nlohmann::json loadSalesBetween(soci::session& sql, const SaleTables& tables,
                                const std::string& shopId, const std::string& fromDay,
                                const std::string& toDay);

}  // namespace orvanta::server::sales
