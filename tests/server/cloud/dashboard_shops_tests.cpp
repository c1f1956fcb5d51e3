#include <gtest/gtest.h>

#include <orvanta/money.h>

#include "dashboard_client.h"
#include "test_server.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using nlohmann::json;
using namespace orvanta::test;

namespace {

namespace fs = std::filesystem;

// A shop's own server on SQLite, paired with the cloud and selling one product.
struct Shop {
  Shop(const std::string& folder, int cloudPort, const CloudShop& paired, std::string shopName)
      : server({{"ORVANTA_SYNC_KEY_FILE", folder + "/sync.key"}}, {}, TestDatabase::Sqlite),
        cloudId(paired.id),
        name(std::move(shopName)) {
    owner = server.setupAndLogin().token;
    const Reply made = server.post("/api/products",
                                   {{"name", "Rice 5kg"},
                                    {"sellingPrice", 1250.5},
                                    {"stockQty", 1000},
                                    {"unlimitedStock", false}},
                                   owner);
    EXPECT_EQ(made.status, 201) << made.body;
    product = made.json["product"]["id"];
    const Reply set = server.put("/api/settings",
                                 {{"cloudApiUrl", "http://127.0.0.1:" + std::to_string(cloudPort)},
                                  {"cloudSyncKey", paired.key}},
                                 owner);
    EXPECT_EQ(set.status, 200) << set.body;
  }

  json sell(int quantity, const std::string& method, json payments = nullptr) {
    json body = {{"items", {{{"productId", product}, {"quantity", quantity}}}},
                 {"paymentMethod", method}};
    if (!payments.is_null()) body["payments"] = payments;
    if (method == "CASH") body["amountTendered"] = 100000;
    const Reply sold = server.post("/api/sales", body, owner);
    EXPECT_EQ(sold.status, 201) << sold.body;
    return sold.json["sale"];
  }

  void giveBack(const json& sale, int quantity) {
    const Reply returned =
        server.post("/api/sales/" + sale["id"].get<std::string>() + "/returns",
                    {{"items", {{{"saleLineId", sale["items"][0]["id"]}, {"quantity", quantity}}}},
                     {"reason", "Damaged"}},
                    owner);
    EXPECT_EQ(returned.status, 201) << returned.body;
  }

  void syncNow() const {
    const Reply synced = server.post("/api/settings/sync-now", json::object(), owner);
    ASSERT_EQ(synced.status, 200) << synced.body;
  }

  json zReport() const {
    const Reply report = server.get("/api/sales/z-report", owner);
    EXPECT_EQ(report.status, 200) << report.body;
    return report.json;
  }

  TestServer server;
  std::string cloudId;
  std::string name;
  std::string owner;
  std::string product;
};

// The business's cloud (on PostgreSQL in the postgres run) and two shops on SQLite that sold,
// voided, took returns and synced.
class DashboardWithShops : public ::testing::Test {
 protected:
  DashboardWithShops() : cloud({}, {"cloud"}) {
    std::string pattern = (fs::temp_directory_path() / "orvanta-dashboard-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    cloud.setupAndLogin();
    ikeja = pair("Ikeja branch");
    lekki = pair("Lekki branch");

    const json first = ikeja->sell(1, "CASH");
    ikeja->sell(2, "CARD");
    const json voided = ikeja->sell(3, "CASH");
    EXPECT_EQ(ikeja->server
                  .post("/api/sales/" + voided["id"].get<std::string>() + "/void",
                        {{"reason", "Rang up twice"}}, ikeja->owner)
                  .status,
              200);
    ikeja->sell(2, "SPLIT",
                json::array({{{"method", "CARD"}, {"amount", 500}},
                             {{"method", "CASH"}, {"amount", 5000}}}));
    ikeja->giveBack(first, 1);
    lekki->sell(4, "TRANSFER");
    lekki->sell(1, "CASH");
    ikeja->syncNow();
    lekki->syncNow();
  }
  ~DashboardWithShops() override { fs::remove_all(folder); }

  std::unique_ptr<Shop> pair(const std::string& name) {
    const CloudShop added = addCloudShop(cloud, name);
    const std::string shopFolder = folder + "/" + added.id;
    fs::create_directories(shopFolder);
    return std::make_unique<Shop>(shopFolder, cloud.port(), added, name);
  }

  static const json& shopIn(const json& list, const std::string& id) {
    for (const json& shop : list) {
      if (shop.value("id", json()) == id || shop.value("shopId", json()) == id) return shop;
    }
    throw std::runtime_error("no shop " + id + " in " + list.dump());
  }

  std::string folder;
  TestServer cloud;
  std::unique_ptr<Shop> ikeja;
  std::unique_ptr<Shop> lekki;
};

TEST_F(DashboardWithShops, TodayAndTheMethodSplitEqualEachShopsOwnZReport) {
  DashboardClient client(cloud);
  ASSERT_EQ(client.signIn("owner@example.com", "owner-pass").status, 200);
  const auto today = client.get("/api/dashboard/today");
  ASSERT_EQ(today.status, 200) << today.body;
  const std::string day = today.json["date"];
  const auto sales = client.get("/api/dashboard/sales?from=" + day + "&to=" + day);
  ASSERT_EQ(sales.status, 200) << sales.body;

  for (const Shop* shop : {ikeja.get(), lekki.get()}) {
    SCOPED_TRACE(shop->name);
    const json z = shop->zReport();
    ASSERT_EQ(z["date"], day);
    const json& figures = shopIn(today.json["shops"], shop->cloudId)["today"];
    EXPECT_EQ(figures["sales"], z["transactionCount"]);
    EXPECT_EQ(figures["total"]["value"], z["grossTotal"]);
    EXPECT_EQ(figures["refundCount"], z["refundCount"]);
    EXPECT_EQ(figures["refunds"]["value"], z["refundTotal"]);
    EXPECT_EQ(figures["net"]["value"], z["netTotal"]);
    EXPECT_EQ(figures["net"]["text"], orvanta::money(z["netTotal"].get<double>(), "\u20A6"));
    EXPECT_FALSE(shopIn(today.json["shops"], shop->cloudId)["stale"]);

    const json& methods = shopIn(sales.json["methods"], shop->cloudId);
    for (const char* method : {"CASH", "CARD", "TRANSFER"}) {
      EXPECT_EQ(methods[method]["value"], z["totals"][method]) << method;
    }
  }
  const json ikejaZ = ikeja->zReport();
  EXPECT_EQ(ikejaZ["transactionCount"], 3) << "the void left out";
  EXPECT_EQ(ikejaZ["refundCount"], 1);
}

// The page itself in headless Chromium, driven by the Selenium script beside the tests.
TEST_F(DashboardWithShops, InABrowserTheOwnerSeesTodayAndDownloadsTheSalesTable) {
  json expected = {{"url", "http://127.0.0.1:" + std::to_string(cloud.port())},
                   {"email", "owner@example.com"},
                   {"password", "owner-pass"},
                   {"shops", json::array()}};
  for (const Shop* shop : {ikeja.get(), lekki.get()}) {
    const json z = shop->zReport();
    expected["shops"].push_back(
        {{"name", shop->name},
         {"sales", std::to_string(z["transactionCount"].get<long long>())},
         {"total", orvanta::money(z["grossTotal"].get<double>(), "\u20A6")},
         {"refunds", orvanta::money(z["refundTotal"].get<double>(), "\u20A6")},
         {"net", orvanta::money(z["netTotal"].get<double>(), "\u20A6")}});
  }
  // A shop that never synced, for the flag.
  addCloudShop(cloud, "Yaba outlet");
  // A supervisor, whom the dashboard refuses.
  cloud.createUserInDb("Sam", "sam@example.com", "sam-pass", "SUPERVISOR");
  expected["refused"] = {{"email", "sam@example.com"}, {"password", "sam-pass"}};
  const std::string expectedFile = folder + "/expected.json";
  std::ofstream(expectedFile) << expected.dump(2);

  fs::create_directories(ORVANTA_DASHBOARD_SHOTS_DIR);
  const std::string command = std::string(ORVANTA_SYSTEM_PYTHON) + " " +
                              ORVANTA_DASHBOARD_BROWSER_CHECK + " '" + expectedFile + "' '" +
                              ORVANTA_DASHBOARD_SHOTS_DIR + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  const int status = pclose(pipe);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) GTEST_SKIP() << output;
  EXPECT_EQ(code, 0) << output;
  std::cout << output;
}

}  // namespace
