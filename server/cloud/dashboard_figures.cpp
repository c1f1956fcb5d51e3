#include "dashboard_figures.h"

#include "shop_settings.h"

#include <orvanta/money.h>
#include <orvanta/numbers.h>
#include <orvanta_server/db.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/time_text.h>

#include <cstdio>
#include <map>
#include <vector>

namespace orvanta::server::cloud {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// A shop's own default, for a shop whose settings have not reached the cloud yet.
constexpr long long kDefaultSyncMinutes = 120;
const std::vector<std::string> kMethods = {"CASH", "CARD", "TRANSFER"};

struct Takings {
  long long sales = 0;
  double total = 0;
  long long refundCount = 0;
  double refunds = 0;

  void addSales(long long count, double sum) {
    sales += count;
    total = orvanta::round2(total + orvanta::round2(sum));
  }
  void addRefund(double amount) {
    ++refundCount;
    refunds = orvanta::round2(refunds + orvanta::round2(amount));
  }
  void add(const Takings& other) {
    addSales(other.sales, other.total);
    refundCount += other.refundCount;
    refunds = orvanta::round2(refunds + other.refunds);
  }
};

nlohmann::json amount(double value, const std::string& symbol) {
  return {{"value", orvanta::round2(value)}, {"text", orvanta::money(value, symbol)}};
}

nlohmann::json takingsJson(const Takings& t, const std::string& symbol) {
  const double average = t.sales == 0 ? 0 : orvanta::round2(t.total / t.sales);
  return {{"sales", t.sales},
          {"total", amount(t.total, symbol)},
          {"average", amount(average, symbol)},
          {"refundCount", t.refundCount},
          {"refunds", amount(t.refunds, symbol)},
          {"net", amount(t.total - t.refunds, symbol)}};
}

std::string nextDay(const std::string& day) {
  return localDay(*localDayStartMs(day) + 36 * kHourMs);
}

// "2025-06-10 14:05" in the cloud's (the business's) local time.
std::string localMinute(std::int64_t ms) {
  std::string text = isoLocal(ms).substr(0, 16);
  text[10] = ' ';
  return text;
}

double jsonNumber(const nlohmann::json& row, const char* key) {
  const auto found = row.find(key);
  if (found == row.end()) return 0;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) {
    try {
      return std::stod(found->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

// The takings of the days from..to per (day, shop), as the batches left them.
std::map<std::pair<std::string, std::string>, Takings> shopDays(soci::session& sql,
                                                                const std::string& fromDay,
                                                                const std::string& toDay) {
  std::map<std::pair<std::string, std::string>, Takings> cells;
  soci::rowset<soci::row> rows =
      (sql.prepare << "SELECT shop_id, local_day, sales, total, refund_count, refunds "
                      "FROM cloud_shop_days WHERE local_day >= :from AND local_day <= :to",
       soci::use(fromDay), soci::use(toDay));
  for (const soci::row& row : rows) {
    Takings& cell = cells[{*rowText(row, "local_day"), *rowText(row, "shop_id")}];
    cell.addSales(rowWhole(row, "sales").value_or(0), rowNumber(row, "total").value_or(0));
    cell.refundCount += rowWhole(row, "refund_count").value_or(0);
    cell.refunds = orvanta::round2(cell.refunds + rowNumber(row, "refunds").value_or(0));
  }
  return cells;
}

struct Shop {
  std::string id;
  std::string name;
  std::optional<long long> lastSyncedMs;
  long long syncMinutes = kDefaultSyncMinutes;
  bool syncOn = true;
};

std::vector<Shop> loadShops(soci::session& sql) {
  std::vector<Shop> shops;
  std::map<std::string, std::size_t> index;
  soci::rowset<soci::row> rows =
      (sql.prepare << "SELECT id, name, last_synced_ms FROM cloud_shops ORDER BY name, id");
  for (const soci::row& row : rows) {
    Shop shop;
    shop.id = *rowText(row, "id");
    shop.name = *rowText(row, "name");
    shop.lastSyncedMs = rowWhole(row, "last_synced_ms");
    index[shop.id] = shops.size();
    shops.push_back(std::move(shop));
  }
  soci::rowset<soci::row> settings =
      (sql.prepare << "SELECT shop_id, row_data FROM cloud_rows WHERE table_name = 'settings' "
                      "AND deleted = 0");
  for (const soci::row& row : settings) {
    const auto found = index.find(*rowText(row, "shop_id"));
    if (found == index.end()) continue;
    const auto data =
        nlohmann::json::parse(rowText(row, "row_data").value_or("{}"), nullptr, false);
    if (!data.is_object()) continue;
    const double minutes = jsonNumber(data, "sync_interval_minutes");
    if (minutes > 0) shops[found->second].syncMinutes = static_cast<long long>(minutes);
    if (data.contains("cloud_sync_enabled")) {
      shops[found->second].syncOn = jsonNumber(data, "cloud_sync_enabled") != 0;
    }
  }
  return shops;
}

nlohmann::json shopState(const Shop& shop, std::int64_t nowMs) {
  const bool stale =
      !shop.lastSyncedMs || nowMs - *shop.lastSyncedMs > 2 * shop.syncMinutes * 60'000;
  return {{"id", shop.id},
          {"name", shop.name},
          {"lastSyncedAt",
           shop.lastSyncedMs ? nlohmann::json(localMinute(*shop.lastSyncedMs)) : nlohmann::json()},
          {"syncIntervalMinutes", shop.syncMinutes},
          {"syncOn", shop.syncOn},
          {"stale", stale}};
}

std::string businessCurrency(soci::session& sql) {
  return sales::loadShopSettings(sql).currencySymbol;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2);
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", y, m, d);
  return text;
}

// The period a day falls in: the day itself, the Monday starting its week, or "YYYY-MM".
std::string periodOf(const std::string& day, Period by) {
  if (by == Period::Month) return day.substr(0, 7);
  if (by == Period::Day) return day;
  const long long days = daysFromCivil(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                                       std::stoi(day.substr(8, 2)));
  const long long mondayBased = ((days + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  return civilFromDays(days - mondayBased);
}

}  // namespace

nlohmann::json shopStates(soci::session& sql, std::int64_t nowMs) {
  nlohmann::json shops = nlohmann::json::array();
  for (const Shop& shop : loadShops(sql)) shops.push_back(shopState(shop, nowMs));
  return {{"shops", std::move(shops)}, {"now", localMinute(nowMs)}};
}

nlohmann::json todayFigures(soci::session& sql, std::int64_t nowMs) {
  const std::string symbol = businessCurrency(sql);
  const std::string today = localDay(nowMs);
  const long long todayStart = *localDayStartMs(today);
  // Noon a week back lands on the same weekday whatever the clocks did in between.
  const std::string lastWeek = localDay(todayStart - 7 * kDayMs + 12 * kHourMs);
  const long long lastWeekCutoff = *localDayStartMs(lastWeek) + (nowMs - todayStart);

  std::map<std::string, std::pair<Takings, Takings>> byShop;  // today, a week ago
  for (const auto& [key, takings] : shopDays(sql, today, today)) byShop[key.second].first = takings;
  // A week ago only up to this time of day, so from the rows themselves: the shops drive the
  // join, making each shop's part one range of its (shop, day, time) index.
  soci::rowset<soci::row> rows =
      (sql.prepare << "SELECT c.shop_id AS shop_id, COUNT(*) AS sales, SUM(c.total) AS total "
                      "FROM cloud_shops sh JOIN cloud_sales c ON c.shop_id = sh.id "
                      "AND c.local_day = :past AND c.created_ms < :cutoff "
                      "WHERE c.status <> 'VOIDED' GROUP BY c.shop_id",
       soci::use(lastWeek), soci::use(lastWeekCutoff));
  for (const soci::row& row : rows) {
    byShop[*rowText(row, "shop_id")].second.addSales(rowWhole(row, "sales").value_or(0),
                                                     rowNumber(row, "total").value_or(0));
  }
  soci::rowset<soci::row> refunds =
      (sql.prepare << "SELECT r.shop_id AS shop_id, COUNT(*) AS refund_count, "
                      "SUM(r.refund_total) AS refunds FROM cloud_shops sh "
                      "JOIN cloud_sale_returns r ON r.shop_id = sh.id AND r.local_day = :past "
                      "AND r.created_ms < :cutoff GROUP BY r.shop_id",
       soci::use(lastWeek), soci::use(lastWeekCutoff));
  for (const soci::row& row : refunds) {
    Takings& past = byShop[*rowText(row, "shop_id")].second;
    past.refundCount += rowWhole(row, "refund_count").value_or(0);
    past.refunds = orvanta::round2(past.refunds + rowNumber(row, "refunds").value_or(0));
  }

  Takings allToday;
  Takings allLastWeek;
  nlohmann::json shops = nlohmann::json::array();
  for (const Shop& shop : loadShops(sql)) {
    const auto& pair = byShop[shop.id];
    allToday.add(pair.first);
    allLastWeek.add(pair.second);
    nlohmann::json entry = shopState(shop, nowMs);
    entry["today"] = takingsJson(pair.first, symbol);
    entry["lastWeek"] = takingsJson(pair.second, symbol);
    shops.push_back(std::move(entry));
  }
  return {
      {"date", today},
      {"comparedWith", lastWeek},
      {"now", localMinute(nowMs)},
      {"shops", std::move(shops)},
      {"all",
       {{"today", takingsJson(allToday, symbol)}, {"lastWeek", takingsJson(allLastWeek, symbol)}}}};
}

nlohmann::json salesByDay(soci::session& sql, const std::string& fromDay, const std::string& toDay,
                          Period by) {
  if (!isCalendarDay(fromDay) || !isCalendarDay(toDay)) {
    throw badRequest("Dates must be in YYYY-MM-DD form.");
  }
  if (toDay < fromDay) throw badRequest("The range must not end before it starts.");
  std::vector<std::string> days;
  for (std::string day = fromDay; day <= toDay; day = nextDay(day)) {
    days.push_back(day);
    if (days.size() > static_cast<std::size_t>(kMaxRangeDays)) {
      throw badRequest("Choose a range of at most " + std::to_string(kMaxRangeDays) + " days.");
    }
  }
  const std::string symbol = businessCurrency(sql);
  const std::vector<Shop> shops = loadShops(sql);

  std::map<std::pair<std::string, std::string>, Takings> cells = shopDays(sql, fromDay, toDay);
  // By method as the z-report splits them: a split sale under each of its parts.
  std::map<std::string, std::map<std::string, double>> methods;  // shop -> method -> amount
  soci::rowset<soci::row> split =
      (sql.prepare << "SELECT shop_id, SUM(cash) AS cash, SUM(card) AS card, "
                      "SUM(transfer) AS transfer FROM cloud_shop_days "
                      "WHERE local_day >= :from AND local_day <= :to GROUP BY shop_id",
       soci::use(fromDay), soci::use(toDay));
  for (const soci::row& row : split) {
    auto& shop = methods[*rowText(row, "shop_id")];
    shop["CASH"] = orvanta::round2(rowNumber(row, "cash").value_or(0));
    shop["CARD"] = orvanta::round2(rowNumber(row, "card").value_or(0));
    shop["TRANSFER"] = orvanta::round2(rowNumber(row, "transfer").value_or(0));
  }

  nlohmann::json table = nlohmann::json::array();
  nlohmann::json shopList = nlohmann::json::array();
  for (const Shop& shop : shops) shopList.push_back({{"id", shop.id}, {"name", shop.name}});
  Takings grand;
  // The periods of the range in order, each with its shops' takings summed over its days.
  std::vector<std::string> periods;
  std::map<std::pair<std::string, std::string>, Takings> grouped;
  for (const std::string& day : days) {
    const std::string period = periodOf(day, by);
    if (periods.empty() || periods.back() != period) periods.push_back(period);
    for (const Shop& shop : shops) grouped[{period, shop.id}].add(cells[{day, shop.id}]);
  }
  for (const std::string& day : periods) {
    Takings all;
    for (const Shop& shop : shops) {
      const Takings& cell = grouped[{day, shop.id}];
      all.add(cell);
      nlohmann::json entry = takingsJson(cell, symbol);
      entry["day"] = day;
      entry["shopId"] = shop.id;
      entry["shop"] = shop.name;
      table.push_back(std::move(entry));
    }
    grand.add(all);
    nlohmann::json entry = takingsJson(all, symbol);
    entry["day"] = day;
    entry["shopId"] = nullptr;
    entry["shop"] = "All shops";
    table.push_back(std::move(entry));
  }

  nlohmann::json byMethod = nlohmann::json::array();
  std::map<std::string, double> allMethods;
  for (const Shop& shop : shops) {
    nlohmann::json entry = {{"shopId", shop.id}, {"shop", shop.name}};
    for (const std::string& method : kMethods) {
      const double value = methods[shop.id][method];
      allMethods[method] = orvanta::round2(allMethods[method] + value);
      entry[method] = amount(value, symbol);
    }
    byMethod.push_back(std::move(entry));
  }
  nlohmann::json allEntry = {{"shopId", nullptr}, {"shop", "All shops"}};
  for (const std::string& method : kMethods) allEntry[method] = amount(allMethods[method], symbol);
  byMethod.push_back(std::move(allEntry));

  return {{"from", fromDay},
          {"to", toDay},
          {"by", by == Period::Day    ? "day"
                 : by == Period::Week ? "week"
                                      : "month"},
          {"currency", symbol},
          {"shops", shopList},
          {"rows", table},
          {"methods", byMethod},
          {"total", takingsJson(grand, symbol)}};
}

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break; text a spreadsheet
// would run as a formula starts with an apostrophe.
std::string csvField(std::string text) {
  if (!text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos) {
    text.insert(text.begin(), '\'');
  }
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string salesCsv(const nlohmann::json& sales) {
  const std::string by = sales.value("by", "day");
  std::string out = std::string(by == "week"    ? "Week of"
                                : by == "month" ? "Month"
                                                : "Day") +
                    ",Shop,Sales,Total,Average sale,Refunds,Net\r\n";
  for (const nlohmann::json& row : sales["rows"]) {
    out += row["day"].get<std::string>() + "," + csvField(row["shop"].get<std::string>()) + "," +
           std::to_string(row["sales"].get<long long>()) + "," +
           orvanta::formatFixed2(row["total"]["value"].get<double>()) + "," +
           orvanta::formatFixed2(row["average"]["value"].get<double>()) + "," +
           orvanta::formatFixed2(row["refunds"]["value"].get<double>()) + "," +
           orvanta::formatFixed2(row["net"]["value"].get<double>()) + "\r\n";
  }
  return out;
}

}  // namespace orvanta::server::cloud
