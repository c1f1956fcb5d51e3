#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::server::cloud {

// Every shop paired with the cloud: {"id", "name", "lastSyncedAt", "salesToday", "totalToday"},
// counting the completed sales made in the cloud's local day that holds nowMs.
nlohmann::json listShops(soci::session& sql, std::int64_t nowMs);

// The shop's sales of the local days from..to, as a shop's server lists its own; none when
// there is no such shop.
std::optional<nlohmann::json> shopSales(soci::session& sql, const std::string& shopId,
                                        const std::string& fromDay, const std::string& toDay);

}  // namespace orvanta::server::cloud
