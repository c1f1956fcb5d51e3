/*
 * Answers the cloud's questions about its shops: the list with today's sales count and total, and
 * one shop's sales over a range of days. Both read through the session they are given and write
 * nothing. The sales themselves are loaded by the shared sales code, which is pointed at the
 * cloud's tables by a table description.
 */
#include "cloud_reads.h"

#include "sale_records.h"

#include <orvanta/numbers.h>
#include <orvanta_server/db.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::cloud {

namespace {

constexpr sales::SaleTables kShopSales{
    "cloud_sales",        "cloud_sale_lines",        "cloud_sale_payments",
    "cloud_sale_returns", "cloud_sale_return_lines", true};

// Local midnight starting the day of `ms` and the one after it (a day is 23 to 25 hours long).
std::pair<long long, long long> dayAround(std::int64_t ms) {
  // Adding 36 hours to midnight lands inside the next day whatever the day's length: 13 hours into
  // it after a 23-hour day, 11 after a 25-hour one. Adding 24 would stay in the same day when it
  // has 25 hours.
  constexpr std::int64_t kHour = 3'600'000;
  const long long start = *localDayStartMs(localDay(ms));
  const long long end = *localDayStartMs(localDay(start + 36 * kHour));
  return {start, end};
}

}  // namespace

nlohmann::json listShops(soci::session& sql, std::int64_t nowMs) {
  const auto [start, end] = dayAround(nowMs);
  nlohmann::json shops = nlohmann::json::array();
  // The status and time conditions sit in the join, not in a WHERE, so a shop without sales today
  // still gets its row. COUNT(c.id) is then 0 and SUM is NULL, which is read as 0 below. The range
  // includes start and excludes end, so a sale at midnight counts for one day only.
  soci::rowset<soci::row> rows =
      (sql.prepare << "SELECT s.id, s.name, s.last_synced_at, COUNT(c.id) AS sales_today, "
                      "SUM(c.total) AS total_today FROM cloud_shops s "
                      "LEFT JOIN cloud_sales c ON c.shop_id = s.id AND c.status = 'COMPLETED' "
                      "AND c.created_ms >= :start AND c.created_ms < :end "
                      "GROUP BY s.id, s.name, s.last_synced_at ORDER BY s.name, s.id",
       soci::use(start), soci::use(end));
  for (const soci::row& row : rows) {
    const auto synced = rowText(row, "last_synced_at");
    shops.push_back({{"id", *rowText(row, "id")},
                     {"name", *rowText(row, "name")},
                     {"lastSyncedAt", synced ? nlohmann::json(*synced) : nlohmann::json()},
                     {"salesToday", rowWhole(row, "sales_today").value_or(0)},
                     {"totalToday", orvanta::round2(rowNumber(row, "total_today").value_or(0))}});
  }
  return shops;
}

std::optional<nlohmann::json> shopSales(soci::session& sql, const std::string& shopId,
                                        const std::string& fromDay, const std::string& toDay) {
  int known = 0;
  // Checked apart from the sales so that an unknown shop gives none, while a known shop without
  // sales still goes through the ordinary load.
  sql << "SELECT COUNT(*) FROM cloud_shops WHERE id = :id", soci::use(shopId), soci::into(known);
  if (known == 0) return std::nullopt;
  return sales::loadSalesBetween(sql, kShopSales, shopId, fromDay, toDay);
}

}  // namespace orvanta::server::cloud
