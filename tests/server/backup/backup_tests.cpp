#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sql_file.h"
#include "test_server.h"

using orvanta::test::Reply;
using orvanta::test::runSql;
using orvanta::test::TestServer;

namespace {

constexpr const char* kNotABackup = "That file isn't an Orvanta backup.";

std::string softwareName(const TestServer& server, const std::string& token) {
  return server.get("/api/settings", token).json["settings"]["softwareName"].get<std::string>();
}

Reply importBytes(const TestServer& server, const std::string& bytes, const std::string& token) {
  return server.send("POST", "/api/backup/import", bytes, "application/octet-stream", token);
}

class BackupTest : public ::testing::Test {
 protected:
  TestServer server;
};

TEST_F(BackupTest, ExportThenImportRestoresTheExportedData) {
  const auto owner = server.setupAndLogin();
  ASSERT_EQ(server.put("/api/settings", {{"softwareName", "Before"}}, owner.token).status, 200);

  const Reply exported = server.get("/api/backup/export", owner.token);
  ASSERT_EQ(exported.status, 200);
  EXPECT_EQ(exported.contentType, "application/octet-stream");
  ASSERT_GT(exported.body.size(), 100u);
  EXPECT_EQ(exported.body.substr(0, 16), std::string("SQLite format 3\0", 16));

  ASSERT_EQ(server.put("/api/settings", {{"softwareName", "After"}}, owner.token).status, 200);
  server.createUserInDb("Late Hire", "late@example.com", "late-pass", "ADMIN");

  const Reply imported = importBytes(server, exported.body, owner.token);
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(imported.json,
            nlohmann::json({{"message", "Import complete. Quit and reopen the app to continue."}}));

  EXPECT_EQ(softwareName(server, owner.token), "Before");
  EXPECT_EQ(
      runSql(server.dbPath(), "SELECT COUNT(*) FROM users WHERE email_key = 'late@example.com'")
          .value,
      "0");
  EXPECT_EQ(runSql(server.dbPath(),
                   "SELECT COUNT(*) FROM activity_log WHERE action = 'DATABASE_IMPORTED'")
                .value,
            "1");
  EXPECT_EQ(runSql(server.dbPath(), "PRAGMA journal_mode").value, "wal");
  EXPECT_EQ(runSql(server.dbPath(), "PRAGMA integrity_check").value, "ok");
}

TEST_F(BackupTest, RefusedImportsChangeNothing) {
  const auto owner = server.setupAndLogin();
  ASSERT_EQ(server.put("/api/settings", {{"softwareName", "Live"}}, owner.token).status, 200);
  const std::string good = server.get("/api/backup/export", owner.token).body;

  // A SQLite database that some other program made.
  const std::string foreignPath = server.folder() + "/foreign.db";
  runSql(foreignPath, "CREATE TABLE notes (body TEXT)");
  std::ifstream in(foreignPath, std::ios::binary);
  const std::string foreign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::string corrupted = good;
  for (std::size_t i = 4096; i < corrupted.size(); i += 7) corrupted[i] = '\x5A';

  const std::string newer = [&] {
    const std::string path = server.folder() + "/newer.db";
    std::ofstream(path, std::ios::binary) << good;
    runSql(path,
           "INSERT INTO schema_migrations (version, name, applied_at) VALUES (999, 'x', 'y')");
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }();

  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"text", "hello, this is not a database"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"corrupted", corrupted},
      {"foreign", foreign},
      {"newer schema", newer},
  };
  for (const auto& [name, bytes] : files) {
    const Reply reply = importBytes(server, bytes, owner.token);
    EXPECT_EQ(reply.status, 400) << name;
    EXPECT_EQ(reply.error(), kNotABackup) << name;
  }
  EXPECT_EQ(softwareName(server, owner.token), "Live");
  EXPECT_EQ(runSql(server.dbPath(), "PRAGMA integrity_check").value, "ok");
  EXPECT_EQ(runSql(server.dbPath(),
                   "SELECT COUNT(*) FROM activity_log WHERE action = 'DATABASE_IMPORTED'")
                .value,
            "0");
}

TEST_F(BackupTest, ImportAcceptsBodiesAboveTheUsualLimit) {
  const auto owner = server.setupAndLogin();
  const std::string big(9 * 1024 * 1024, 'x');
  EXPECT_EQ(importBytes(server, big, owner.token).error(), kNotABackup);
  const Reply elsewhere = server.send("PUT", "/api/settings", big, "application/json", owner.token);
  EXPECT_EQ(elsewhere.status, 413);
  EXPECT_EQ(elsewhere.error(), "The request is too large.");
}

}  // namespace
