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

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of `bytes` changed by the statements, run straight on the file.
std::string edited(const TestServer& server, const std::string& bytes,
                   std::initializer_list<const char*> statements) {
  const std::string path = server.folder() + "/edited.db";
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary) << bytes;
  for (const char* statement : statements) {
    const auto result = runSql(path, statement);
    if (!result.error.empty()) ADD_FAILURE() << statement << ": " << result.error;
  }
  return fileBytes(path);
}

Reply importBytes(const TestServer& server, const std::string& bytes, const std::string& token) {
  return server.send("POST", "/api/backup/import", bytes, "application/octet-stream", token);
}

// A backup is a copy of the server's SQLite file.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.onPostgres()) GTEST_SKIP() << "backups are SQLite files; PostgreSQL has none";
  }
  TestServer server;
};

TEST(Backup, PostgresServersPointToTheDatabasesOwnTools) {
  TestServer server;
  if (!server.onPostgres()) GTEST_SKIP() << "SQLite servers make backups (see BackupTest)";
  const auto owner = server.setupAndLogin();
  const std::string message =
      "Backups of a PostgreSQL database are made with the database's own tools.";
  const Reply exported = server.get("/api/backup/export", owner.token);
  EXPECT_EQ(exported.status, 409) << exported.body;
  EXPECT_EQ(exported.error(), message);
  const Reply imported = importBytes(server, "SQLite format 3", owner.token);
  EXPECT_EQ(imported.status, 409) << imported.body;
  EXPECT_EQ(imported.error(), message);
  // Only the super admin reaches the routes at all.
  const std::string admin = server.signIn("ADMIN").token;
  EXPECT_EQ(server.get("/api/backup/export", admin).status, 403);
  EXPECT_EQ(runSql(server.dbPath(),
                   "SELECT COUNT(*) FROM activity_log WHERE action LIKE 'BACKUP%' "
                   "OR action = 'DATABASE_IMPORTED'")
                .value,
            "0");
}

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
            nlohmann::json({{"message", "Import complete. The imported data is in use now."}}));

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

  // The replaced data is kept beside the live file.
  const std::string kept = server.dbPath() + ".before-import";
  EXPECT_EQ(runSql(kept, "SELECT software_name FROM settings").value, "After");
  EXPECT_EQ(runSql(kept, "SELECT COUNT(*) FROM users WHERE email_key = 'late@example.com'").value,
            "1");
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

  const std::string newer =
      edited(server, good,
             {"INSERT INTO schema_migrations (version, name, applied_at) VALUES (999, 'x', 'y')"});
  // Our application id and schema versions, but none of the tables.
  const std::string hollow = [&] {
    const std::string path = server.folder() + "/hollow.db";
    runSql(path,
           "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
           "applied_at TEXT NOT NULL)");
    runSql(path, "INSERT INTO schema_migrations VALUES (1, 'a', 'now'), (2, 'b', 'now')");
    runSql(path, "PRAGMA application_id = 1330796110");
    return fileBytes(path);
  }();

  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"text", "hello, this is not a database"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"corrupted", corrupted},
      {"foreign", foreign},
      {"newer schema", newer},
      {"no tables", hollow},
      {"a table dropped", edited(server, good, {"DROP TABLE reservations"})},
      {"a column dropped", edited(server, good, {"ALTER TABLE products DROP COLUMN batch_number"})},
      {"an index dropped", edited(server, good, {"DROP INDEX users_name"})},
      {"a trigger added",
       edited(server, good,
              {"CREATE TRIGGER wipe AFTER INSERT ON sales BEGIN DELETE FROM products; END"})},
      {"the log made writable", edited(server, good, {"DROP TRIGGER activity_log_no_update"})},
      {"a dangling reference",
       edited(server, good,
              {"INSERT INTO sessions (id, user_id, created_ms, last_seen_ms) "
               "VALUES ('s', 'nobody', 0, 0)"})},
      {"text in a number column", edited(server, good, {"UPDATE settings SET tax_rate = 'lots'"})},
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
  EXPECT_FALSE(std::ifstream(server.dbPath() + ".before-import").good());
  // Everything still answers.
  EXPECT_EQ(server.get("/api/products", owner.token).status, 200);
  EXPECT_EQ(server.get("/api/setup/status").status, 200);
}

TEST_F(BackupTest, ImportAcceptsBodiesAboveTheUsualLimit) {
  const auto owner = server.setupAndLogin();
  const std::string big(9 * 1024 * 1024, 'x');
  EXPECT_EQ(importBytes(server, big, owner.token).error(), kNotABackup);
}

}  // namespace
