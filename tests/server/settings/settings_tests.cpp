/*
 * Drives a running test server over HTTP to pin down which settings are stored, which are refused
 * and who may change them, and how the activity log is written, guarded and listed. Each test
 * first runs setupAndLogin, then sends requests with a user's token and checks the answers. Where
 * a route can't show or cause a state, runSql goes straight to the same database, to count log
 * rows, try to alter them or plant old ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_file.h"
#include "test_server.h"

using orvanta::test::Reply;
using orvanta::test::runSql;
using orvanta::test::TestServer;

namespace {

// "data:image/png;base64," + Base64 of `size` zero bytes.
std::string pngDataUrl(std::size_t size) {
  // Every 3 bytes become 4 characters, rounded up, and zero bits encode as 'A'. For 10 bytes that
  // is 12 / 3 * 4 = 16 characters; 10 % 3 is 1, so the last two turn into '=' padding.
  std::string base64((size + 2) / 3 * 4, 'A');
  const std::size_t rem = size % 3;
  if (rem == 1) base64.replace(base64.size() - 2, 2, "==");
  if (rem == 2) base64.back() = '=';
  return "data:image/png;base64," + base64;
}

class SettingsTest : public ::testing::Test {
 protected:
  TestServer server;
};

TEST_F(SettingsTest, SuperAdminSavesEveryKey) {
  const auto owner = server.setupAndLogin();
  // The padded values check trimming: "  Shopfront  " must come back as "Shopfront" and a phone of
  // spaces only as null. An explicit null is accepted for optional fields such as the favicon.
  const nlohmann::json body = {{"softwareName", "  Shopfront  "},
                               {"logoUrl", pngDataUrl(10)},
                               {"faviconUrl", nullptr},
                               {"themeMode", "dark"},
                               {"accentPalette", "slate-indigo"},
                               {"businessProfile", "HOTEL"},
                               {"taxRate", 7.5},
                               {"currencySymbol", " KSh "},
                               {"offlineMode", "FULLY_OFFLINE"},
                               {"cloudSyncEnabled", false},
                               {"syncIntervalMinutes", 300},
                               {"companyPhone", "   "},
                               {"companyEmail", "shop@example.com"},
                               {"companyWebsite", nullptr},
                               {"returnPolicy", "No returns after 7 days."}};
  const Reply saved = server.put("/api/settings", body, owner.token);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const nlohmann::json settings = server.get("/api/settings", owner.token).json["settings"];
  EXPECT_EQ(settings, saved.json["settings"]);
  EXPECT_EQ(settings["softwareName"], "Shopfront");
  EXPECT_EQ(settings["logoUrl"], pngDataUrl(10));
  EXPECT_EQ(settings["faviconUrl"], nullptr);
  EXPECT_EQ(settings["themeMode"], "dark");
  EXPECT_EQ(settings["taxRate"], 7.5);
  EXPECT_EQ(settings["currencySymbol"], "KSh");
  EXPECT_EQ(settings["cloudSyncEnabled"], false);
  EXPECT_EQ(settings["syncIntervalMinutes"], 300);
  EXPECT_EQ(settings["companyPhone"], nullptr);
  EXPECT_EQ(settings["returnPolicy"], "No returns after 7 days.");
  // Fifteen keys in one request make one log entry, not one per key. runSql gives the count as
  // text.
  EXPECT_EQ(
      runSql(server.dbPath(), "SELECT COUNT(*) FROM activity_log WHERE action = 'SETTINGS_UPDATED'")
          .value,
      "1");
}

TEST_F(SettingsTest, AdminSavesBusinessKeysButNotBranding) {
  server.setupAndLogin();
  const auto admin = server.signIn("ADMIN");
  EXPECT_EQ(
      server.put("/api/settings", {{"taxRate", 5}, {"businessProfile", "RESTAURANT"}}, admin.token)
          .status,
      200);
  for (const char* key : {"softwareName", "logoUrl", "faviconUrl", "themeMode", "accentPalette"}) {
    // Each request pairs a permitted key with one branding key. The refusal must cover the whole
    // request, which is why the tax rate is still 5 and not 9 at the end.
    const Reply reply = server.put("/api/settings", {{"taxRate", 9}, {key, nullptr}}, admin.token);
    EXPECT_EQ(reply.status, 403) << key;
    EXPECT_EQ(reply.error(), "Only the super admin can change branding.") << key;
  }
  const auto settings = server.get("/api/settings", admin.token).json["settings"];
  EXPECT_EQ(settings["taxRate"], 5.0);
  EXPECT_EQ(settings["businessProfile"], "RESTAURANT");
}

TEST_F(SettingsTest, RefusesBadValuesNamingTheFieldAndChangesNothing) {
  const auto owner = server.setupAndLogin();
  struct Case {
    nlohmann::json body;
    std::string error;
  };
  // Wrong type and wrong value have their own messages: 60.5 fails as not whole before the list of
  // allowed minutes matters, and "5" is refused although it reads as a number. Choices are
  // case-sensitive, so "retail" is not RETAIL.
  const std::vector<Case> cases = {
      {{{"taxRate", "5"}}, "Tax rate must be a number."},
      {{{"taxRate", -1}}, "Tax rate must be between 0 and 100."},
      {{{"taxRate", 100.5}}, "Tax rate must be between 0 and 100."},
      {{{"themeMode", "blue"}}, "Theme must be one of light, dark."},
      {{{"businessProfile", "retail"}},
       "Business profile must be one of RETAIL, PHARMACY, RESTAURANT, HOTEL."},
      {{{"offlineMode", 1}}, "Offline mode must be one of OFFLINE_FIRST_SYNC, FULLY_OFFLINE."},
      {{{"syncIntervalMinutes", 90}}, "Sync frequency must be 60, 120 or 300 minutes."},
      {{{"syncIntervalMinutes", 60.5}}, "Sync frequency must be a whole number."},
      {{{"cloudSyncEnabled", "yes"}}, "Sync to cloud must be true or false."},
      {{{"softwareName", "  "}}, "Software name is required."},
      {{{"companyPhone", 12345}}, "Company phone must be text."},
      {{{"logoUrl", "https://example.com/logo.png"}}, "Logo must be an image."},
      {{{"faviconUrl", "data:text/plain;base64,QUJD"}}, "Favicon must be an image."},
      {{{"logoUrl", pngDataUrl(4 * 1024 * 1024 + 1)}}, "Logo is too large (max 4 MB)."},
      // A valid key first does not get saved when a later one is refused.
      {{{"currencySymbol", "$"}, {"taxRate", -5}}, "Tax rate must be between 0 and 100."},
  };
  const std::string before = server.get("/api/settings", owner.token).body;
  for (const Case& c : cases) {
    const Reply reply = server.put("/api/settings", c.body, owner.token);
    EXPECT_EQ(reply.status, 400) << c.body.dump().substr(0, 80);
    EXPECT_EQ(reply.error(), c.error) << c.body.dump().substr(0, 80);
  }
  EXPECT_EQ(server.get("/api/settings", owner.token).body, before);
  // The largest allowed image is accepted.
  EXPECT_EQ(
      server.put("/api/settings", {{"logoUrl", pngDataUrl(4 * 1024 * 1024)}}, owner.token).status,
      200);
}

TEST_F(SettingsTest, SyncNowWithoutCloudAddressIsRefused) {
  const auto owner = server.setupAndLogin();
  const Reply reply = server.post("/api/settings/sync-now", nlohmann::json::object(), owner.token);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "Cloud sync isn't configured for this install.");
  // A refused sync must not leave a sync time behind.
  EXPECT_EQ(server.get("/api/settings", owner.token).json["settings"]["lastSyncedAt"], nullptr);
}

TEST_F(SettingsTest, ActivityLogIsAppendOnlyInTheDatabase) {
  server.setupAndLogin();
  // Setup must have left rows: a row trigger doesn't fire on an empty table, so the UPDATE and
  // DELETE below would prove nothing.
  ASSERT_NE(runSql(server.dbPath(), "SELECT COUNT(*) FROM activity_log").value, "0");
  const auto update = runSql(server.dbPath(), "UPDATE activity_log SET action = 'FORGED'");
  EXPECT_NE(update.error.find("append-only"), std::string::npos) << update.error;
  const auto remove = runSql(server.dbPath(), "DELETE FROM activity_log");
  EXPECT_NE(remove.error.find("append-only"), std::string::npos) << remove.error;
  if (server.onPostgres()) {
    // PostgreSQL's TRUNCATE skips row triggers; the log refuses it too.
    const auto truncate = runSql(server.dbPath(), "TRUNCATE activity_log");
    EXPECT_NE(truncate.error.find("append-only"), std::string::npos) << truncate.error;
  }
  EXPECT_EQ(
      runSql(server.dbPath(), "SELECT COUNT(*) FROM activity_log WHERE action = 'FORGED'").value,
      "0");
}

TEST_F(SettingsTest, ActivityLogFiltersNewestFirst) {
  const auto owner = server.setupAndLogin();  // SETUP_COMPLETED, LOGIN
  server.put("/api/settings", {{"taxRate", 1}}, owner.token);
  server.put("/api/settings", {{"taxRate", 2}}, owner.token);
  // LIKE wildcards typed by the user are taken literally.
  runSql(server.dbPath(),
         "INSERT INTO activity_log (id, actor_name, action, created_at, created_ms) VALUES "
         "('x1', '100%_sure', 'TEST_ENTRY', '2020-01-01T00:00:00.000+00:00', 1)");

  const Reply all = server.get("/api/activity-log", owner.token);
  ASSERT_EQ(all.status, 200);
  const auto& logs = all.json["logs"];
  ASSERT_GE(logs.size(), 5u);
  EXPECT_EQ(logs[0]["action"], "SETTINGS_UPDATED");
  EXPECT_EQ(logs[0]["actorName"], "Owner");
  EXPECT_EQ(logs[0]["terminalId"], "test-terminal");
  // The planted row was inserted last but carries created_ms 1, so its place at the end shows that
  // the order follows the recorded time and not insertion.
  EXPECT_EQ(logs.back()["action"], "TEST_ENTRY");

  // Both filters apply together, ignore case and match part of the text: "owNER" finds Owner and
  // "settings" finds SETTINGS_UPDATED.
  const Reply filtered =
      server.get("/api/activity-log?actorName=owNER&action=settings", owner.token);
  ASSERT_EQ(filtered.json["logs"].size(), 2u);
  for (const auto& entry : filtered.json["logs"]) EXPECT_EQ(entry["action"], "SETTINGS_UPDATED");

  // %25_ decodes to "%_", which as plain text is found only in "100%_sure". Taken as wildcards it
  // would match any non-empty name and return more than one row.
  EXPECT_EQ(server.get("/api/activity-log?actorName=%25_", owner.token).json["logs"].size(), 1u);
  EXPECT_EQ(server.get("/api/activity-log?action=nothing-like-this", owner.token).json["logs"],
            nlohmann::json::array());
}

TEST_F(SettingsTest, ActivityLogAnswersAtMost500) {
  const auto owner = server.setupAndLogin();
  // The recursive query counts i from 1 to 600 and inserts one row for each, which puts the table
  // well past the limit; i also keeps the ids unique.
  runSql(server.dbPath(),
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
         "INSERT INTO activity_log (id, actor_name, action, created_at, created_ms) "
         "SELECT 'bulk-' || i, 'Bulk', 'BULK', '2020-01-01T00:00:00.000+00:00', i FROM n");
  EXPECT_EQ(server.get("/api/activity-log", owner.token).json["logs"].size(), 500u);
}

}  // namespace
