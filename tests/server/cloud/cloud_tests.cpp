#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include "db_peek.h"
#include "test_server.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

// The cloud runs in UTC at noon of 10 June 2025.
constexpr long long kTodayStartMs = 1749513600000;  // 2025-06-10T00:00:00Z
constexpr long long kHourMs = 3600000;

std::string uuid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

json upsert(int n, long long seq, const std::string& table, const std::string& rowId,
            const json& row) {
  return {{"id", uuid(n)},  {"seq", seq},     {"table", table},
          {"rowId", rowId}, {"op", "UPSERT"}, {"row", row}};
}

// The change with one member replaced.
json with(json change, const std::string& key, const json& value) {
  change[key] = value;
  return change;
}

json removal(int n, long long seq, const std::string& table, const std::string& rowId) {
  return {{"id", uuid(n)},  {"seq", seq},     {"table", table},
          {"rowId", rowId}, {"op", "DELETE"}, {"row", nullptr}};
}

// A sales row as a shop's server stores it (a few columns left out, as an older shop would).
json saleRow(const std::string& id, long long createdMs, double total,
             const std::string& status = "COMPLETED") {
  json row = {{"id", id},
              {"created_at", "2025-06-10T09:00:00.000+00:00"},
              {"created_ms", createdMs},
              {"local_day", createdMs >= kTodayStartMs ? "2025-06-10" : "2025-06-09"},
              {"cashier_id", "u-1"},
              {"cashier_name", "Ada"},
              {"payment_method", "CASH"},
              {"amount_tendered", total},
              {"change_due", 0},
              {"subtotal", total},
              {"total", total},
              {"status", status},
              {"idempotency_key", nullptr}};
  if (status == "VOIDED") {
    row["voided_at"] = "2025-06-10T10:00:00.000+00:00";
    row["voided_by_name"] = "Owner";
  }
  return row;
}

json lineRow(const std::string& saleId, int lineNo, const std::string& name, double quantity,
             double price) {
  return {{"id", saleId + "-l" + std::to_string(lineNo)},
          {"sale_id", saleId},
          {"line_no", lineNo},
          {"product_id", nullptr},
          {"name", name},
          {"unit_price", price},
          {"cost_price", price / 2},
          {"quantity", quantity},
          {"line_total", quantity * price},
          {"stock_taken", 1}};
}

class Cloud : public ::testing::Test {
 protected:
  Cloud() : cloud({{"TZ", "UTC"}, {"ORVANTA_NOW", "2025-06-10T12:00:00Z"}}, {"cloud"}) {}

  CloudShop addShop(const std::string& name) { return addCloudShop(cloud, name); }

  Reply sync(const std::string& key, const json& changes) const {
    return cloud.post("/api/cloud/sync", {{"changes", changes}}, key);
  }

  const std::string& owner() {
    if (ownerToken.empty()) ownerToken = cloud.setupAndLogin().token;
    return ownerToken;
  }

  json salesOf(const std::string& shopId, const std::string& query = "") {
    const Reply reply = cloud.get("/api/cloud/shops/" + shopId + "/sales" + query, owner());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json["sales"];
  }

  json shopEntry(const std::string& shopId) {
    const Reply reply = cloud.get("/api/cloud/shops", owner());
    EXPECT_EQ(reply.status, 200) << reply.body;
    for (const json& shop : reply.json["shops"]) {
      if (shop["id"] == shopId) return shop;
    }
    ADD_FAILURE() << "no shop " << shopId << " in " << reply.body;
    return nullptr;
  }

  long long count(const std::string& sql) { return DbPeek(cloud.dbPath()).count(sql); }

  TestServer cloud;
  std::string ownerToken;
};

TEST_F(Cloud, AddShopPrintsAKeyOnceThatSyncsAndKeepsOnlyItsHash) {
  const CloudShop ikeja = addShop("Ikeja branch");
  const CloudShop lekki = addShop("Lekki branch");
  ASSERT_EQ(ikeja.id.size(), 36u);
  ASSERT_EQ(ikeja.key.size(), 43u) << "32 bytes as unpadded URL-safe base64";
  EXPECT_EQ(ikeja.key.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(ikeja.key, lekki.key);

  const Reply reply = sync(ikeja.key, json::array({upsert(1, 1, "vendors", "v1", {{"id", "v1"}})}));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_rows WHERE shop_id = '" + ikeja.id + "'"), 1);

  DbPeek db(cloud.dbPath());
  EXPECT_EQ(db.text("SELECT key_hash FROM cloud_shops WHERE id = '" + ikeja.id + "'").size(), 64u);
  if (!cloud.onPostgres()) {
    cloud.stop();
    std::ifstream file(cloud.dbPath(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes.find(ikeja.key), std::string::npos) << "the key itself is stored";
  }

  for (const std::string& name : std::vector<std::string>{"", "   ", std::string(121, 'x')}) {
    const auto refused = runServerOnce({"cloud", "add-shop", name}, cloud.environment());
    EXPECT_NE(refused.status, 0) << name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_shops"), 2);
}

TEST_F(Cloud, SyncRefusesAnUnknownKey) {
  const CloudShop shop = addShop("Ikeja branch");
  const json batch = {{"changes", json::array({upsert(1, 1, "vendors", "v1", {{"id", "v1"}})})}};
  std::string otherKey = shop.key;
  otherKey[0] = otherKey[0] == 'A' ? 'B' : 'A';
  const std::vector<httplib::Headers> cases = {
      {},
      {{"Authorization", "Bearer "}},
      {{"Authorization", "Bearer " + otherKey}},
      {{"Authorization", "Bearer " + shop.key + "x"}},
      {{"Authorization", "Basic " + shop.key}},
      {{"Authorization", "Bearer not-a-key"}},
  };
  for (const auto& headers : cases) {
    const auto result =
        cloud.client()->Post("/api/cloud/sync", headers, batch.dump(), "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << (headers.empty() ? "" : headers.begin()->second);
    EXPECT_NE(json::parse(result->body).value("error", ""), "");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_rows"), 0);
}

TEST_F(Cloud, AMalformedBatchIsRefusedWholeWithNothingApplied) {
  const CloudShop shop = addShop("Ikeja branch");
  const json good = upsert(1, 1, "vendors", "v1", {{"id", "v1"}});
  const auto after = [&](json bad) { return json::array({good, std::move(bad)}); };
  json sale = saleRow("s1", kTodayStartMs, 10);
  json noTotal = sale;
  noTotal.erase("total");
  json textTotal = sale;
  textTotal["total"] = "ten";
  json tooMany = json::array();
  for (int i = 0; i < 501; ++i) tooMany.push_back(upsert(100 + i, 100 + i, "vendors", "v", {}));

  const std::vector<std::pair<const char*, json>> cases = {
      {"changes not a list", {{"id", uuid(2)}}},
      {"over 500 changes", tooMany},
      {"no id", after({{"seq", 2}, {"table", "vendors"}, {"rowId", "v2"}, {"op", "DELETE"}})},
      {"id not a UUID", after(with(removal(2, 2, "vendors", "v2"), "id", "2"))},
      {"seq zero", after(removal(2, 0, "vendors", "v2"))},
      {"seq as text", after(with(removal(2, 2, "vendors", "v2"), "seq", "2"))},
      {"seq with a fraction", after(with(removal(2, 2, "vendors", "v2"), "seq", 2.5))},
      {"table not a name", after(removal(2, 2, "sales; DROP TABLE x", "v2"))},
      {"empty rowId", after(removal(2, 2, "vendors", ""))},
      {"unknown op", after(with(removal(2, 2, "vendors", "v2"), "op", "MERGE"))},
      {"upsert without a row", after(upsert(2, 2, "vendors", "v2", nullptr))},
      {"sale without its total", after(upsert(2, 2, "sales", "s1", noTotal))},
      {"sale total not a number", after(upsert(2, 2, "sales", "s1", textTotal))},
      {"repeated id", after(removal(1, 2, "vendors", "v2"))},
      {"repeated seq", after(removal(2, 1, "vendors", "v2"))},
  };
  for (const auto& [name, changes] : cases) {
    const Reply reply = changes.is_array() ? sync(shop.key, changes)
                                           : cloud.post("/api/cloud/sync", changes, shop.key);
    EXPECT_EQ(reply.status, 400) << name << ": " << reply.body;
    EXPECT_NE(reply.error(), "") << name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_rows"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_applied_changes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_sales"), 0);
  EXPECT_EQ(shopEntry(shop.id)["lastSyncedAt"], nullptr);
}

TEST_F(Cloud, ABatchSentTwiceIsAppliedOnce) {
  const CloudShop shop = addShop("Ikeja branch");
  const json batch =
      json::array({upsert(1, 1, "sales", "s1", saleRow("s1", kTodayStartMs, 30)),
                   upsert(2, 2, "sale_lines", "s1-l1", lineRow("s1", 1, "Rice", 3, 10))});
  const Reply first = sync(shop.key, batch);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json, json({{"applied", {uuid(1), uuid(2)}}, {"lastSeq", 2}}));

  // The answer was lost; the shop sends the same batch again, then one more change with it.
  json again = batch;
  again.push_back(upsert(3, 3, "vendors", "v1", {{"id", "v1"}}));
  const Reply second = sync(shop.key, again);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.json, json({{"applied", {uuid(1), uuid(2), uuid(3)}}, {"lastSeq", 3}}));

  const json sales = salesOf(shop.id);
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["items"].size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_applied_changes"), 3);
  EXPECT_EQ(shopEntry(shop.id)["salesToday"], 1);
}

TEST_F(Cloud, AnOlderChangeNeverOverwritesANewerOne) {
  const CloudShop shop = addShop("Ikeja branch");
  // Seq 5 (the sale's void) arrives before seq 3 (the sale as first rung up); seq 7 removes a
  // line that seq 6 had written.
  ASSERT_EQ(
      sync(shop.key,
           json::array({upsert(5, 5, "sales", "s1", saleRow("s1", kTodayStartMs, 20, "VOIDED")),
                        removal(7, 7, "sale_lines", "s1-l1")}))
          .status,
      200);
  const Reply late =
      sync(shop.key,
           json::array({upsert(3, 3, "sales", "s1", saleRow("s1", kTodayStartMs, 10)),
                        upsert(6, 6, "sale_lines", "s1-l1", lineRow("s1", 1, "Rice", 1, 10))}));
  ASSERT_EQ(late.status, 200) << late.body;
  EXPECT_EQ(late.json, json({{"applied", {uuid(3), uuid(6)}}, {"lastSeq", 7}}));

  const json sales = salesOf(shop.id);
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["status"], "VOIDED");
  EXPECT_EQ(sales[0]["total"], 20.0);
  EXPECT_EQ(sales[0]["items"], json::array());
}

TEST_F(Cloud, ARowChangedSeveralTimesInOneBatchEndsAsItsLastChange) {
  const CloudShop shop = addShop("Ikeja branch");
  // The sale rung up then voided, one line written then removed, another written twice, a third
  // removed then written again; then more sales than one statement writes, and all of it twice.
  json batch = json::array({upsert(1, 1, "sales", "s1", saleRow("s1", kTodayStartMs, 30)),
                            upsert(2, 2, "sale_lines", "s1-l1", lineRow("s1", 1, "Rice", 1, 10)),
                            upsert(3, 3, "sale_lines", "s1-l2", lineRow("s1", 2, "Beans", 1, 10)),
                            removal(4, 4, "sale_lines", "s1-l3"),
                            upsert(5, 5, "sales", "s1", saleRow("s1", kTodayStartMs, 30, "VOIDED")),
                            removal(6, 6, "sale_lines", "s1-l1"),
                            upsert(7, 7, "sale_lines", "s1-l2", lineRow("s1", 2, "Beans", 2, 10)),
                            upsert(8, 8, "sale_lines", "s1-l3", lineRow("s1", 3, "Oil", 1, 5))});
  constexpr int kMore = 250;
  for (int i = 0; i < kMore; ++i) {
    const std::string id = "m" + std::to_string(i);
    batch.push_back(upsert(100 + i, 100 + i, "sales", id, saleRow(id, kTodayStartMs, 1)));
  }
  for (int round = 0; round < 2; ++round) {
    const Reply reply = sync(shop.key, batch);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["applied"].size(), batch.size());
  }

  const json sales = salesOf(shop.id);
  ASSERT_EQ(sales.size(), kMore + 1u);
  for (const json& sale : sales) {
    if (sale["id"] != "s1") continue;
    EXPECT_EQ(sale["status"], "VOIDED");
    ASSERT_EQ(sale["items"].size(), 2u) << sale.dump();
    EXPECT_EQ(sale["items"][0]["quantity"], 2.0);
    EXPECT_EQ(sale["items"][1]["name"], "Oil");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_applied_changes"), batch.size());
  EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_rows WHERE deleted = 1"), 1);
  EXPECT_EQ(shopEntry(shop.id)["salesToday"], kMore);
}

TEST_F(Cloud, AVoidSyncedAfterItsSaleShowsInTheSalesAndLeavesTodaysTakings) {
  const CloudShop shop = addShop("Ikeja branch");
  const CloudShop other = addShop("Lekki branch");
  ASSERT_EQ(
      sync(shop.key,
           json::array(
               {upsert(1, 1, "sales", "s1", saleRow("s1", kTodayStartMs + kHourMs, 35)),
                upsert(2, 2, "sale_lines", "s1-l1", lineRow("s1", 1, "Rice", 3, 10)),
                upsert(3, 3, "sale_lines", "s1-l2", lineRow("s1", 2, "Salt", 1, 5)),
                upsert(4, 4, "sales", "s2", saleRow("s2", kTodayStartMs + 2 * kHourMs, 10.1)),
                upsert(5, 5, "sales", "s3", saleRow("s3", kTodayStartMs + 3 * kHourMs, 20.21)),
                upsert(6, 6, "sales", "s0", saleRow("s0", kTodayStartMs - 1, 99))}))
          .status,
      200);
  // The other shop's sales are its own.
  ASSERT_EQ(
      sync(other.key, json::array({upsert(1, 1, "sales", "s1", saleRow("s1", kTodayStartMs, 7))}))
          .status,
      200);
  json ikeja = shopEntry(shop.id);
  EXPECT_EQ(ikeja["salesToday"], 3);
  EXPECT_EQ(ikeja["totalToday"], 65.31);

  ASSERT_EQ(
      sync(shop.key, json::array({upsert(7, 7, "sales", "s1",
                                         saleRow("s1", kTodayStartMs + kHourMs, 35, "VOIDED"))}))
          .status,
      200);
  const json sales = salesOf(shop.id, "?from=2025-06-10&to=2025-06-10");
  ASSERT_EQ(sales.size(), 3u);
  EXPECT_EQ(sales[2]["id"], "s1");
  EXPECT_EQ(sales[2]["status"], "VOIDED");
  EXPECT_EQ(sales[2]["voidedByName"], "Owner");
  ASSERT_EQ(sales[2]["items"].size(), 2u);
  EXPECT_EQ(sales[2]["items"][0]["name"], "Rice");
  EXPECT_EQ(sales[2]["items"][0]["quantity"], 3);
  ikeja = shopEntry(shop.id);
  EXPECT_EQ(ikeja["salesToday"], 2);
  EXPECT_EQ(ikeja["totalToday"], 30.31);
  EXPECT_EQ(ikeja["lastSyncedAt"].get<std::string>().rfind("2025-06-10T12:", 0), 0u);
  EXPECT_EQ(salesOf(other.id).size(), 1u);
  EXPECT_EQ(salesOf(shop.id).size(), 4u);
}

// The rows of a table as JSON objects, as a shop's server reads them to send.
json rowsOf(const TestServer& server, const std::string& table) {
  if (server.onPostgres()) {
    const std::string text =
        DbPeek(server.dbPath())
            .text("SELECT COALESCE(json_agg(t), '[]')::text FROM " + table + " t");
    return json::parse(text);
  }
  json rows = json::array();
  sqlite3* db = nullptr;
  sqlite3_open(server.dbPath().c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, ("SELECT * FROM " + table + " ORDER BY rowid").c_str(), -1, &statement,
                     nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    json row = json::object();
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const std::string name = sqlite3_column_name(statement, i);
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
          row[name] = sqlite3_column_int64(statement, i);
          break;
        case SQLITE_FLOAT:
          row[name] = sqlite3_column_double(statement, i);
          break;
        case SQLITE_NULL:
          row[name] = nullptr;
          break;
        default:
          row[name] = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

TEST_F(Cloud, ShopSalesReadAsTheShopsOwnListOfSales) {
  TestServer local;
  const std::string till = local.setupAndLogin().token;
  const Reply product = local.post("/api/products",
                                   {{"name", "Rice 5kg"},
                                    {"sellingPrice", 1250.5},
                                    {"costPrice", 900},
                                    {"stockQty", 50},
                                    {"lowStockThreshold", 1},
                                    {"unlimitedStock", false}},
                                   till);
  ASSERT_EQ(product.status, 201) << product.body;
  const json item = {{{"productId", product.json["product"]["id"]}, {"quantity", 2}}};
  const auto sell = [&](json body) {
    body["items"] = item;
    const Reply reply = local.post("/api/sales", body, till);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["sale"];
  };
  sell({{"paymentMethod", "CASH"}, {"amountTendered", 5000}});
  const json split =
      sell({{"paymentMethod", "SPLIT"},
            {"payments",
             {{{"method", "CASH"}, {"amount", 1000}},
              {{"method", "TRANSFER"}, {"amount", 1501}, {"transferBank", "GTB"}}}}});
  const json voided = sell({{"paymentMethod", "CARD"}});
  const json returned = sell({{"paymentMethod", "CARD"}});
  ASSERT_EQ(local
                .post("/api/sales/" + voided["id"].get<std::string>() + "/void",
                      json{{"reason", "Rung up twice"}}, till)
                .status,
            200);
  ASSERT_EQ(local
                .post("/api/sales/" + returned["id"].get<std::string>() + "/returns",
                      {{"items", {{{"saleLineId", returned["items"][0]["id"]}, {"quantity", 1}}}},
                       {"reason", "Damaged"}},
                      till)
                .status,
            201);
  ASSERT_EQ(split["paymentMethod"], "SPLIT");

  // Every row of the sales tables as the shop would send them, children before parents so
  // that order doesn't matter to what is read back.
  const CloudShop shop = addShop("Ikeja branch");
  json changes = json::array();
  int n = 0;
  for (const std::string table :
       {"sale_return_lines", "sale_returns", "sale_payments", "sale_lines", "sales"}) {
    for (const json& row : rowsOf(local, table)) {
      ++n;
      changes.push_back(upsert(n, n, table, row["id"].get<std::string>(), row));
    }
  }
  const Reply synced = sync(shop.key, changes);
  ASSERT_EQ(synced.status, 200) << synced.body;

  const Reply own = local.get("/api/sales", till);
  ASSERT_EQ(own.status, 200);
  ASSERT_EQ(own.json["sales"].size(), 4u);
  EXPECT_EQ(salesOf(shop.id), own.json["sales"]);
  // The synced rows carry the shop's receipt numbers.
  EXPECT_EQ(salesOf(shop.id)[3]["receiptNumber"], "INV-000001");
  EXPECT_EQ(salesOf(shop.id)[0]["receiptNumber"], "INV-000004");
}

TEST_F(Cloud, ReadRoutesAreForTheCloudsAdminsAndKnowTheirShops) {
  const CloudShop shop = addShop("Ikeja branch");
  owner();
  const std::string admin = cloud.signIn("ADMIN").token;
  const std::string supervisor = cloud.signIn("SUPERVISOR").token;
  const std::string cashier = cloud.signIn("FRONT_DESK").token;

  const Reply list = cloud.get("/api/cloud/shops", admin);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json, json({{"shops",
                              {{{"id", shop.id},
                                {"name", "Ikeja branch"},
                                {"lastSyncedAt", nullptr},
                                {"salesToday", 0},
                                {"totalToday", 0.0}}}}}));
  EXPECT_EQ(cloud.get("/api/cloud/shops/" + shop.id + "/sales", admin).json,
            json({{"sales", json::array()}}));

  for (const std::string& path :
       std::vector<std::string>{"/api/cloud/shops", "/api/cloud/shops/" + shop.id + "/sales"}) {
    EXPECT_EQ(cloud.get(path).status, 401) << path;
    EXPECT_EQ(cloud.get(path, supervisor).status, 403) << path;
    EXPECT_EQ(cloud.get(path, cashier).status, 403) << path;
  }
  // The cloud answers requests addressed to its public name.
  const auto named = cloud.client()->Get(
      "/api/cloud/shops", {{"Host", "cloud.example.com"}, {"Authorization", "Bearer " + admin}});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->status, 200) << named->body;

  const Reply unknown = cloud.get("/api/cloud/shops/" + uuid(9) + "/sales", admin);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.error(), "Shop not found.");
  EXPECT_EQ(cloud.get("/api/cloud/shops/" + shop.id + "/sales?from=10-06-2025", admin).status, 400);
}

TEST(CloudRoutes, AShopsOwnServerDoesNotServeThem) {
  TestServer local;
  const std::string owner = local.setupAndLogin().token;
  EXPECT_EQ(local.post("/api/cloud/sync", {{"changes", json::array()}}, "key").status, 404);
  EXPECT_EQ(local.get("/api/cloud/shops", owner).status, 404);
  EXPECT_EQ(local.get("/api/cloud/shops/x/sales", owner).status, 404);
}

// A CA of the test's own, a certificate it signs for 127.0.0.1, and a CA that signed nothing.
void makeCertificates(const std::string& folder) {
  const std::string script = folder + "/make.sh";
  std::ofstream(script) << R"(set -e
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
key ca.key; key other.key; key server.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Orvanta Test CA"
openssl req -x509 -new -key other.key -out other.pem -days 2 -subj "/CN=Other CA"
openssl req -new -key server.key -out server.csr -subj "/CN=localhost"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > san.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
  -days 2 -extfile san.cnf
)";
  ASSERT_EQ(std::system(("cd '" + folder + "' && bash make.sh >make.log 2>&1").c_str()), 0)
      << "see " << folder << "/make.log";
}

TEST(CloudTls, ServesHttpsToClientsThatTrustItsCertificate) {
  const std::string folder =
      std::filesystem::temp_directory_path() / ("orvanta-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  makeCertificates(folder);
  TestServer cloud(
      {{"TLS_CERT_FILE", folder + "/server.pem"}, {"TLS_KEY_FILE", folder + "/server.key"}},
      {"cloud"});
  const auto ask = [&](const std::string& caFile) {
    httplib::SSLClient client("127.0.0.1", cloud.port());
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(10);
    return client.Get("/health");
  };
  const auto trusted = ask(folder + "/ca.pem");
  ASSERT_TRUE(trusted) << httplib::to_string(trusted.error());
  EXPECT_EQ(trusted->status, 200);
  const auto untrusted = ask(folder + "/other.pem");
  EXPECT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(), httplib::Error::SSLServerVerification);
  // Plain HTTP gets no answer from it.
  EXPECT_NE(cloud.get("/health").status, 200);

  // Half the pair, or files that aren't a certificate, keep it from starting.
  for (const auto& [certificate, key] : std::vector<std::pair<std::string, std::string>>{
           {folder + "/server.pem", ""}, {folder + "/san.cnf", folder + "/server.key"}}) {
    auto env = cloud.environment();
    env["TLS_CERT_FILE"] = certificate;
    env["TLS_KEY_FILE"] = key;
    const auto refused = runServerOnce({"cloud"}, env);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("TLS"), std::string::npos) << refused.output;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
