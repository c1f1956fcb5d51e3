#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_cloud.h"
#include "sql_file.h"
#include "test_server.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

namespace fs = std::filesystem;

constexpr const char* kShopKey = "shop-key-9f2c41d7e8a6b3c5d0e1f2a3b4c5d6e7";

std::string tempFolder() {
  std::string pattern = (fs::temp_directory_path() / "orvanta-sync-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set-up shop with one product, signed in as the owner; the sealing key lives in a folder of
// the test's own so that the suite runs the same on PostgreSQL.
class SyncTest : public ::testing::Test {
 protected:
  SyncTest()
      : folder(tempFolder()),
        server({{"ORVANTA_SYNC_KEY_FILE", folder + "/sync.key"},
                {"ORVANTA_CLOUD_CA_FILE", folder + "/ca.pem"}}) {}
  ~SyncTest() override { fs::remove_all(folder); }

  void SetUp() override {
    owner = server.setupAndLogin().token;
    const Reply made = server.post("/api/products",
                                   {{"name", "Rice 5kg"},
                                    {"sellingPrice", 100},
                                    {"costPrice", 60},
                                    {"stockQty", 1000},
                                    {"unlimitedStock", false}},
                                   owner);
    ASSERT_EQ(made.status, 201) << made.body;
    product = made.json["product"]["id"];
  }

  std::string sell(int quantity = 1) {
    const Reply sold = server.post(
        "/api/sales",
        {{"items", {{{"productId", product}, {"quantity", quantity}}}}, {"paymentMethod", "CARD"}},
        owner);
    EXPECT_EQ(sold.status, 201) << sold.body;
    return sold.json["sale"]["id"];
  }

  Reply configure(const std::string& url, const std::string& key = kShopKey) {
    return server.put("/api/settings", {{"cloudApiUrl", url}, {"cloudSyncKey", key}}, owner);
  }

  Reply syncNow() { return server.post("/api/settings/sync-now", json::object(), owner); }

  std::string sql(const std::string& statement) {
    const auto result = runSql(server.dbPath(), statement);
    EXPECT_EQ(result.error, "") << statement;
    return result.value;
  }
  int pending() { return std::stoi(sql("SELECT COUNT(*) FROM sync_outbox WHERE sent_ms IS NULL")); }
  long long lastSeq() { return std::stoll(sql("SELECT COALESCE(MAX(seq), 0) FROM sync_outbox")); }

  std::string folder;
  TestServer server;
  std::string owner;
  std::string product;
};

TEST_F(SyncTest, ChangesQueueInTheirOwnTransactionInCommitOrder) {
  const long long before = lastSeq();
  const std::string after = " AND seq > " + std::to_string(before);

  // Refused after the stock check had passed: nothing of it is queued.
  const Reply refused = server.post("/api/sales",
                                    {{"items", {{{"productId", product}, {"quantity", 1}}}},
                                     {"paymentMethod", "CASH"},
                                     {"amountTendered", 1}},
                                    owner);
  ASSERT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(lastSeq(), before);

  const std::string sale = sell(3);
  const std::string saleSeq =
      sql("SELECT seq FROM sync_outbox WHERE table_name = 'sales' AND row_id = '" + sale + "'");
  ASSERT_NE(saleSeq, "");
  // The sale's row comes before its line and payment and the stock it moved; the log entry too.
  for (const char* table : {"sale_lines", "products", "activity_log"}) {
    const std::string seq = sql(
        std::string("SELECT MIN(seq) FROM sync_outbox WHERE table_name = '") + table + "'" + after);
    ASSERT_NE(seq, "") << table;
    EXPECT_GT(std::stoll(seq), std::stoll(saleSeq)) << table;
  }
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'sale_lines'" + after), "1");

  // A keyed sale in an open shift is queued once: its shift and its kept answer are written in
  // the same transaction, and a repeat of the key queues nothing.
  ASSERT_EQ(server.post("/api/shifts", {{"openingFloat", 0}}, owner).status, 201);
  const httplib::Headers keyed = {{"Authorization", "Bearer " + owner},
                                  {"x-terminal-id", "test-terminal"},
                                  {"Idempotency-Key", "sale-key-1"}};
  const std::string cart = json{
      {"items", {{{"productId", product}, {"quantity", 1}}}},
      {"paymentMethod",
       "CARD"}}.dump();
  const Reply first = server.sendWithHeaders("POST", "/api/sales", keyed, cart);
  ASSERT_EQ(first.status, 201) << first.body;
  const std::string keyedSale = first.json["sale"]["id"];
  const Reply repeat = server.sendWithHeaders("POST", "/api/sales", keyed, cart);
  ASSERT_EQ(repeat.status, 201) << repeat.body;
  EXPECT_EQ(repeat.body, first.body);
  EXPECT_NE(sql("SELECT shift_id FROM sales WHERE id = '" + keyedSale + "'"), "");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'sales' AND row_id = '" +
                keyedSale + "'"),
            "1");

  // A void queues the sale again; a deletion queues a DELETE.
  ASSERT_EQ(
      server.post("/api/sales/" + sale + "/void", json{{"reason", "Rung up twice"}}, owner).status,
      200);
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'sales' AND row_id = '" +
                sale + "'"),
            "2");
  const Reply vendor = server.post("/api/vendors", {{"name", "Acme"}}, owner);
  ASSERT_EQ(vendor.status, 201) << vendor.body;
  const std::string vendorId = vendor.json["vendor"]["id"];
  ASSERT_EQ(server.del("/api/vendors/" + vendorId, owner).status, 200);
  EXPECT_EQ(sql("SELECT op FROM sync_outbox WHERE row_id = '" + vendorId + "' ORDER BY seq DESC"),
            "DELETE");
  // The worker's own stamp queues nothing.
  const long long stamped = lastSeq();
  sql("UPDATE settings SET last_synced_at = '2026-01-01T00:00:00.000+00:00'");
  EXPECT_EQ(lastSeq(), stamped);
}

TEST_F(SyncTest, TheSyncKeyIsWriteOnlyAndNotStoredInTheClear) {
  const Reply saved = configure("http://127.0.0.1:9/cloud/");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body.find(kShopKey), std::string::npos);
  EXPECT_EQ(saved.json["settings"]["cloudSyncKeySet"], true);
  EXPECT_EQ(saved.json["settings"]["cloudApiUrl"], "http://127.0.0.1:9/cloud");
  const Reply read = server.get("/api/settings", owner);
  EXPECT_EQ(read.body.find(kShopKey), std::string::npos);
  EXPECT_EQ(read.json["settings"]["cloudSyncKeySet"], true);
  EXPECT_FALSE(read.json["settings"].contains("cloudSyncKey"));

  const std::string sealed = sql("SELECT cloud_sync_key_sealed FROM settings");
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find(kShopKey), std::string::npos);
  if (!server.onPostgres()) {
    for (const char* suffix : {"", "-wal"}) {
      EXPECT_EQ(readFile(server.dbPath() + suffix).find(kShopKey), std::string::npos) << suffix;
    }
  }
  EXPECT_EQ(fs::status(folder + "/sync.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Only the owner points the install at a cloud.
  const auto admin = server.signIn("ADMIN");
  for (const char* key : {"cloudApiUrl", "cloudSyncKey"}) {
    const Reply refused =
        server.put("/api/settings", {{key, "https://x.example.com"}}, admin.token);
    EXPECT_EQ(refused.status, 403) << key;
    EXPECT_EQ(refused.error(), "Only the super admin can change the cloud address and sync key.");
  }

  const Reply cleared = server.put("/api/settings", {{"cloudSyncKey", nullptr}}, owner);
  EXPECT_EQ(cleared.json["settings"]["cloudSyncKeySet"], false);
}

TEST_F(SyncTest, PlainHttpOnlyToThisComputer) {
  const std::string httpsOnly =
      "The cloud address must use https://; plain http:// is only allowed to this computer "
      "(localhost).";
  const std::string shape =
      "The cloud address must look like https://cloud.example.com (optionally with a port and "
      "path).";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://cloud.example.com", ""},
      {"https://cloud.example.com:8443/orvanta", ""},
      {"http://localhost:4200", ""},
      {"http://127.0.0.1:4200", ""},
      {"http://[::1]:4200", ""},
      {"http://cloud.example.com", httpsOnly},
      {"http://192.168.1.20:4200", httpsOnly},
      {"http://127.0.0.1.example.com", httpsOnly},
      {"http://localhost@cloud.example.com", shape},
      {"ftp://cloud.example.com", shape},
      {"https://", shape},
      {"https://cloud.example.com:99999", shape},
      {"cloud.example.com", shape},
  };
  for (const auto& [url, error] : cases) {
    const Reply reply = server.put("/api/settings", {{"cloudApiUrl", url}}, owner);
    if (error.empty()) {
      EXPECT_EQ(reply.status, 200) << url << " " << reply.body;
    } else {
      EXPECT_EQ(reply.status, 400) << url;
      EXPECT_EQ(reply.error(), error) << url;
    }
  }
}

TEST_F(SyncTest, SyncNowSaysWhyNothingWasSent) {
  sell();
  ASSERT_EQ(server.put("/api/settings", {{"cloudApiUrl", "http://127.0.0.1:9"}}, owner).status,
            200);
  Reply reply = syncNow();
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "No sync key is set for this install. Enter the shop's sync key first.");

  ASSERT_EQ(configure("http://127.0.0.1:" + std::to_string(closedPort())).status, 200);
  reply = syncNow();
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.error(), "Couldn't reach the cloud service: connection refused.");

  FakeCloud cloud("another-shop's-key");
  ASSERT_EQ(configure("http://127.0.0.1:" + std::to_string(cloud.port())).status, 200);
  reply = syncNow();
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.error(), "The cloud refused this shop's key.");

  // A cloud that answers without taking anything leaves every entry pending.
  ASSERT_EQ(
      configure("http://127.0.0.1:" + std::to_string(cloud.port()), "another-shop's-key").status,
      200);
  cloud.answerWith([](const json&) { return json{{"applied", json::array()}, {"lastSeq", 0}}; });
  const int waiting = pending();
  reply = syncNow();
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.error(), "The cloud service didn't take the changes it was sent.");
  EXPECT_EQ(pending(), waiting);

  ASSERT_EQ(server.put("/api/settings", {{"cloudSyncEnabled", false}}, owner).status, 200);
  reply = syncNow();
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "Cloud sync is turned off for this install.");
  EXPECT_EQ(server.get("/api/settings", owner).json["settings"]["lastSyncedAt"], nullptr);
}

TEST_F(SyncTest, SyncNowPushesEverythingInOrderInBoundedBatches) {
  FakeCloud cloud(kShopKey);
  const std::string sale = sell(2);
  // Enough queued changes for several requests: entries for rows since gone go as deletions.
  sql("INSERT INTO sync_outbox (table_name, row_id, op) WITH RECURSIVE n(i) AS "
      "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
      "SELECT 'products', 'gone-' || i, 'UPSERT' FROM n");
  sell(1);
  ASSERT_EQ(configure("http://127.0.0.1:" + std::to_string(cloud.port())).status, 200);
  const int queued = pending();

  const Reply synced = syncNow();
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_NE(synced.json["settings"]["lastSyncedAt"], nullptr);
  EXPECT_EQ(pending(), 0);

  const std::vector<json> changes = cloud.changes();
  ASSERT_EQ(static_cast<int>(changes.size()), queued);
  for (std::size_t size : cloud.batchSizes()) EXPECT_LE(size, 500u);
  EXPECT_GE(cloud.batchSizes().size(), 3u);
  bool sawSale = false;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const json& change = changes[i];
    if (i > 0) {
      EXPECT_GT(change["seq"].get<long long>(), changes[i - 1]["seq"].get<long long>());
    }
    const std::string table = change["table"];
    if (table == "products" && change["rowId"].get<std::string>().rfind("gone-", 0) == 0) {
      EXPECT_EQ(change["op"], "DELETE");
      EXPECT_TRUE(change["row"].is_null());
    }
    if (table == "sales" && change["rowId"] == sale) {
      sawSale = true;
      EXPECT_EQ(change["op"], "UPSERT");
      EXPECT_EQ(change["row"]["total"], 200.0);
      EXPECT_FALSE(change["row"].contains("idempotency_answer"));
    }
    if (table == "sale_lines" && change["row"]["sale_id"] == sale) {
      EXPECT_TRUE(sawSale);
    }
    // Secrets stay on the install.
    if (table == "users") {
      EXPECT_FALSE(change["row"].contains("password_hash"));
    }
    if (table == "settings") {
      EXPECT_FALSE(change["row"].contains("cloud_sync_key_sealed"));
    }
  }
  EXPECT_TRUE(sawSale);

  // Sent entries are not sent again.
  sell(1);
  ASSERT_EQ(syncNow().status, 200);
  for (std::size_t i = changes.size(); i < cloud.changes().size(); ++i) {
    EXPECT_GT(cloud.changes()[i]["seq"].get<long long>(), changes.back()["seq"].get<long long>());
  }
}

TEST_F(SyncTest, HttpsToTheCloudIsVerified) {
  // A CA of the test's own and a certificate it signed for localhost; a second CA the server
  // must not trust it by.
  const std::string certs = folder;
  const std::string script =
      "(cd '" + certs +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout ca.key "
      "-out trusted.pem && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=OtherCA "
      "-keyout other.key -out other.pem && openssl req -newkey rsa:2048 -nodes -subj "
      "/CN=localhost -keyout cloud.key -out cloud.csr && printf "
      "'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext && openssl x509 -req -in "
      "cloud.csr -CA trusted.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out "
      "cloud.pem) >/dev/null 2>&1";
  ASSERT_EQ(std::system(script.c_str()), 0);
  FakeCloud cloud(kShopKey, certs + "/cloud.pem", certs + "/cloud.key");
  sell();
  ASSERT_EQ(configure("https://localhost:" + std::to_string(cloud.port())).status, 200);

  fs::copy_file(certs + "/other.pem", certs + "/ca.pem", fs::copy_options::overwrite_existing);
  Reply reply = syncNow();
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.error(),
            "Couldn't reach the cloud service: its certificate could not be verified.");
  EXPECT_TRUE(cloud.changes().empty());

  fs::copy_file(certs + "/trusted.pem", certs + "/ca.pem", fs::copy_options::overwrite_existing);
  reply = syncNow();
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_FALSE(cloud.changes().empty());
  EXPECT_EQ(pending(), 0);
}

}  // namespace
