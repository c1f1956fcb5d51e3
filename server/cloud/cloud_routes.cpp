#include "cloud_reads.h"
#include "dashboard_routes.h"
#include "shop_keys.h"
#include "sync_batch.h"

#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <iostream>

namespace orvanta::server {

namespace {

constexpr const char* kUnknownKeyMessage = "This sync key is not recognised by the cloud service.";

// The key after "Bearer " in the Authorization header, or "".
std::string bearerKey(const httplib::Request& request) {
  const std::string header = trim(request.get_header_value("Authorization"));
  constexpr std::string_view kScheme = "bearer ";
  if (header.size() <= kScheme.size() || lowerAscii(header.substr(0, kScheme.size())) != kScheme) {
    return "";
  }
  return trim(header.substr(kScheme.size()));
}

void sync(Call& call) {
  const std::string key = bearerKey(call.request());
  const auto shop =
      key.empty() ? std::nullopt
                  : call.db().read([&](soci::session& sql) { return cloud::shopForKey(sql, key); });
  if (!shop) throw HttpError(401, kUnknownKeyMessage);
  // The whole batch is read and checked before anything of it is applied.
  const std::vector<cloud::Change> changes = cloud::readBatch(call.body().json());
  const cloud::BatchResult result = call.db().write(
      [&](soci::session& sql) { return cloud::applyBatch(sql, *shop, changes, call.nowMs()); });
  call.reply({{"applied", result.applied}, {"lastSeq", result.lastSeq}});
}

void listShops(Call& call) {
  nlohmann::json shops =
      call.db().read([&](soci::session& sql) { return cloud::listShops(sql, call.nowMs()); });
  call.reply({{"shops", std::move(shops)}});
}

std::string dayQuery(const Call& call, const char* key, const std::string& fallback) {
  const auto value = call.query(key);
  if (!value || value->empty()) return fallback;
  if (!isCalendarDay(*value)) throw badRequest("Dates must be in YYYY-MM-DD form.");
  return *value;
}

void listShopSales(Call& call) {
  const std::string shopId = call.pathParam(1);
  const std::string from = dayQuery(call, "from", "0000-01-01");
  const std::string to = dayQuery(call, "to", "9999-12-31");
  auto sales =
      call.db().read([&](soci::session& sql) { return cloud::shopSales(sql, shopId, from, to); });
  if (!sales) throw notFound("Shop");
  call.reply({{"sales", std::move(*sales)}});
}

}  // namespace

// Served only by `orvanta-server cloud`: a shop's own server answers 404 for them.
void registerCloudRoutes(Routes& routes) {
  if (!routes.context().cloudService) return;
  routes.post("/api/cloud/sync", Access::open(), sync);
  routes.get("/api/cloud/shops", access::admins(), listShops);
  routes.get("/api/cloud/shops/([^/]+)/sales", access::admins(), listShopSales);
  registerDashboardRoutes(routes);
}

int addCloudShop(Database& db, std::int64_t nowMs, const std::string& name) {
  try {
    const cloud::PairedShop shop =
        db.write([&](soci::session& sql) { return cloud::addShop(sql, name, nowMs); });
    std::cout << "Added the shop \"" << trim(name) << "\".\n"
              << "Shop id: " << shop.id << "\n"
              << "Sync key: " << shop.syncKey << "\n"
              << "Enter the cloud's address and this key in the shop's Cloud sync settings. "
                 "The key is shown only this once."
              << std::endl;
    return 0;
  } catch (const std::invalid_argument& error) {
    std::cerr << error.what() << std::endl;
    return 2;
  }
}

}  // namespace orvanta::server
