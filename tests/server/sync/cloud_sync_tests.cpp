#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sql_file.h"
#include "sync_relay.h"
#include "test_server.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

namespace fs = std::filesystem;

// One shop's server on SQLite with its product, paired with the cloud through a relay of its own.
struct Shop {
  Shop(const std::string& folder, int cloudPort, const std::string& syncKey)
      : server({{"ORVANTA_SYNC_KEY_FILE", folder + "/sync.key"}}, {},
               orvanta::test::TestDatabase::Sqlite),
        relay(cloudPort) {
    owner = server.setupAndLogin().token;
    const Reply made = server.post("/api/products",
                                   {{"name", "Rice 5kg"},
                                    {"sellingPrice", 100},
                                    {"stockQty", 100000},
                                    {"unlimitedStock", false}},
                                   owner);
    EXPECT_EQ(made.status, 201) << made.body;
    product = made.json["product"]["id"];
    const Reply paired = server.put(
        "/api/settings", {{"cloudApiUrl", relay.url()}, {"cloudSyncKey", syncKey}}, owner);
    EXPECT_EQ(paired.status, 200) << paired.body;
  }

  std::string sell(int quantity) {
    const Reply sold = server.post(
        "/api/sales",
        {{"items", {{{"productId", product}, {"quantity", quantity}}}}, {"paymentMethod", "CARD"}},
        owner);
    EXPECT_EQ(sold.status, 201) << sold.body;
    return sold.json["sale"]["id"];
  }

  Reply syncNow() const { return server.post("/api/settings/sync-now", json::object(), owner); }

  int sentEntries() const {
    return std::stoi(
        runSql(server.dbPath(), "SELECT COUNT(*) FROM sync_outbox WHERE sent_ms IS NOT NULL")
            .value);
  }
  int pendingEntries() const {
    return std::stoi(
        runSql(server.dbPath(), "SELECT COUNT(*) FROM sync_outbox WHERE sent_ms IS NULL").value);
  }

  TestServer server;
  SyncRelay relay;
  std::string owner;
  std::string product;
};

// The business's cloud (on PostgreSQL in the postgres run) and its shops, each on SQLite.
class CloudSync : public ::testing::Test {
 protected:
  CloudSync() : cloud({}, {"cloud"}) {
    std::string pattern = (fs::temp_directory_path() / "orvanta-cloud-sync-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    cloudOwner = cloud.setupAndLogin().token;
  }
  ~CloudSync() override { fs::remove_all(folder); }

  std::unique_ptr<Shop> pairShop(const std::string& name) {
    const CloudShop added = addCloudShop(cloud, name);
    shopIds.push_back(added.id);
    const std::string shopFolder = folder + "/" + std::to_string(shopIds.size());
    fs::create_directories(shopFolder);
    return std::make_unique<Shop>(shopFolder, cloud.port(), added.key);
  }

  // Sale ids the cloud lists for a shop, with how often each appears.
  std::map<std::string, int> cloudSales(const std::string& shopId) {
    const Reply reply = cloud.get("/api/cloud/shops/" + shopId + "/sales", cloudOwner);
    EXPECT_EQ(reply.status, 200) << reply.body;
    std::map<std::string, int> seen;
    for (const json& sale : reply.json["sales"]) ++seen[sale["id"].get<std::string>()];
    return seen;
  }

  static std::map<std::string, int> once(const std::vector<std::string>& ids) {
    std::map<std::string, int> out;
    for (const auto& id : ids) out[id] = 1;
    return out;
  }

  std::string folder;
  TestServer cloud;
  std::string cloudOwner;
  std::vector<std::string> shopIds;
};

TEST_F(CloudSync, TwoShopsSellSyncAndTheCloudListsEverySaleOnce) {
  auto ikeja = pairShop("Ikeja branch");
  auto lekki = pairShop("Lekki branch");
  std::vector<std::string> ikejaSales = {ikeja->sell(1), ikeja->sell(2), ikeja->sell(3)};
  std::vector<std::string> lekkiSales = {lekki->sell(4), lekki->sell(5)};
  ASSERT_EQ(ikeja->server
                .post("/api/sales/" + ikejaSales[0] + "/void", json{{"reason", "Rung up twice"}},
                      ikeja->owner)
                .status,
            200);

  for (Shop* shop : {ikeja.get(), lekki.get()}) {
    const Reply synced = shop->syncNow();
    ASSERT_EQ(synced.status, 200) << synced.body;
    EXPECT_NE(synced.json["settings"]["lastSyncedAt"], nullptr);
    EXPECT_EQ(shop->pendingEntries(), 0);
  }
  EXPECT_EQ(cloudSales(shopIds[0]), once(ikejaSales));
  EXPECT_EQ(cloudSales(shopIds[1]), once(lekkiSales));
  const Reply listed = cloud.get("/api/cloud/shops/" + shopIds[0] + "/sales", cloudOwner);
  for (const json& sale : listed.json["sales"]) {
    if (sale["id"] == ikejaSales[0]) {
      EXPECT_EQ(sale["status"], "VOIDED");
    }
  }
  const Reply shops = cloud.get("/api/cloud/shops", cloudOwner);
  ASSERT_EQ(shops.status, 200) << shops.body;
  std::map<std::string, int> salesToday;
  for (const json& shop : shops.json["shops"]) salesToday[shop["id"]] = shop["salesToday"];
  EXPECT_EQ(salesToday, (std::map<std::string, int>{{shopIds[0], 2}, {shopIds[1], 2}}));

  // The shop killed mid-push, after the cloud applied a batch and before the shop heard of it:
  // it sends that batch again after the restart, and the cloud still counts each sale once.
  for (int i = 0; i < 150; ++i) ikejaSales.push_back(ikeja->sell(1));
  const int ikejaSent = ikeja->sentEntries();
  auto shopKilled = ikeja->relay.cutAfter(1, [&] { ikeja->server.kill9(); });
  EXPECT_EQ(ikeja->syncNow().status, 0);  // no answer: the shop is gone
  shopKilled.wait();
  EXPECT_GT(ikeja->sentEntries(), ikejaSent);  // the batch before the cut was taken
  EXPECT_GT(ikeja->pendingEntries(), 0);
  ikeja->server.restart();
  const Reply resumed = ikeja->syncNow();
  ASSERT_EQ(resumed.status, 200) << resumed.body;
  EXPECT_EQ(ikeja->pendingEntries(), 0);
  EXPECT_EQ(cloudSales(shopIds[0]), once(ikejaSales));
  EXPECT_EQ(cloudSales(shopIds[1]), once(lekkiSales));

  // The cloud killed mid-push, just after committing a batch it never got to answer: the shop
  // keeps those entries and sends them again once the cloud is back.
  for (int i = 0; i < 150; ++i) lekkiSales.push_back(lekki->sell(1));
  const int lekkiSent = lekki->sentEntries();
  auto cloudKilled = lekki->relay.cutAfter(1, [&] { cloud.kill9(); });
  const Reply cut = lekki->syncNow();
  EXPECT_EQ(cut.status, 502) << cut.body;
  cloudKilled.wait();
  EXPECT_GT(lekki->sentEntries(), lekkiSent);
  EXPECT_GT(lekki->pendingEntries(), 0);
  cloud.restart();
  for (Shop* shop : {ikeja.get(), lekki.get()}) shop->relay.setCloudPort(cloud.port());
  const Reply lekkiResumed = lekki->syncNow();
  ASSERT_EQ(lekkiResumed.status, 200) << lekkiResumed.body;
  EXPECT_EQ(lekki->pendingEntries(), 0);
  cloudOwner = cloud.login("owner@example.com", "owner-pass").token;
  EXPECT_EQ(cloudSales(shopIds[1]), once(lekkiSales));
  EXPECT_EQ(cloudSales(shopIds[0]), once(ikejaSales));
}

}  // namespace
