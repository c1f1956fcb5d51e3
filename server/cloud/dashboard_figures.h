#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace orvanta::server::cloud {

// The dashboard's figures, read from the shops' replica rows. Takings follow a shop's z-report:
// a sale counts on its local day unless voided; a refund counts on the day it was given. Money
// comes as a number and as text in the business's currency ("totalText").

// Today so far per shop and in all, each beside the same weekday a week ago up to the same time
// of day; every shop's last sync, flagged when over two of its sync intervals old.
nlohmann::json todayFigures(soci::session& sql, std::int64_t nowMs);

// Every shop's sync state: {"shops": [{"id", "name", "lastSyncedAt", "syncIntervalMinutes",
// "stale", ...}]}.
nlohmann::json shopStates(soci::session& sql, std::int64_t nowMs);

// The days fromDay..toDay (YYYY-MM-DD, at most kMaxRangeDays) by day, by week (Monday to
// Sunday, named by its Monday, cut at the range's ends) or by month: per period a row for each
// shop and one for all ("day" names the period), and the takings by payment method per shop and
// in all.
inline constexpr int kMaxRangeDays = 366;
enum class Period { Day, Week, Month };
nlohmann::json salesByDay(soci::session& sql, const std::string& fromDay, const std::string& toDay,
                          Period by = Period::Day);

// The rows of salesByDay as CSV, one line per day and shop, formula-leading text defused.
std::string salesCsv(const nlohmann::json& sales);

}  // namespace orvanta::server::cloud
