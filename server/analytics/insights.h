#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::analytics {

// Today against yesterday: {"today", "yesterday", "percentChange"} as the insights screen reads it.
// A day is {"grossSales", "refunds", "netSales", "profit", "transactionCount"}: net sales and
// profit are net of the day's refunds, and the sales change is of net sales.
nlohmann::json overview(soci::session& sql, const std::string& today, const std::string& yesterday);

// {"topProducts", "lowDemand", "lowStock"} over the local days firstDay..today (inclusive);
// quantities sold are net of the units returned from those sales.
nlohmann::json productInsights(soci::session& sql, const std::string& firstDay,
                               const std::string& today);

// Change from `before` to `now` in per cent, rounded to one decimal; none when `before` is 0.
std::optional<double> percentChange(double before, double now);

}  // namespace orvanta::server::analytics
