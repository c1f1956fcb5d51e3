#pragma once

#include <soci/soci.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvanta::server::cloud {

// The shop's local days that the replica rows with these ids (of one table: "sales",
// "sale_payments" or "sale_returns") count on now; run before and after a batch writes them to
// learn every day whose takings it may change.
std::set<std::string> daysOfRows(soci::session& sql, const std::string& shopId,
                                 const std::string& sourceTable,
                                 const std::vector<std::string>& rowIds);

// Recounts the shop's takings of these days (cloud_shop_days) from its replica rows.
void refreshShopDays(soci::session& sql, const std::string& shopId,
                     const std::set<std::string>& days);

}  // namespace orvanta::server::cloud
