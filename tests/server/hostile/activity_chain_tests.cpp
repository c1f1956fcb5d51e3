#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "db_peek.h"
#include "shop_test.h"
#include "test_server.h"

using namespace orvanta::test;

namespace {

orvanta::test::RunResult verifyLog(const TestServer& server) {
  return runServerOnce({"verify-log"}, {{"DATABASE_URL", server.databaseUrl()}});
}

// Drops one of the log's guard triggers (PostgreSQL names the table too).
void dropTrigger(const TestServer& server, DbPeek& db, const std::string& trigger) {
  db.exec("DROP TRIGGER " + trigger + (server.onPostgres() ? " ON activity_log" : ""));
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ActivityChainTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    for (const char* name : {"Tea", "Soap", "Rice"}) {
      ASSERT_EQ(server.post("/api/categories", {{"name", name}}, owner).status, 201);
    }
  }
};

TEST_F(ActivityChainTest, VerifyLogFindsTheFirstChangedOrMissingEntry) {
  const auto intact = verifyLog(server);
  EXPECT_EQ(intact.status, 0) << intact.output;
  EXPECT_NE(intact.output.find("intact"), std::string::npos) << intact.output;

  DbPeek db(server.dbPath());
  dropTrigger(server, db, "activity_log_no_update");
  db.exec("UPDATE activity_log SET actor_name = 'Someone else' WHERE seq = 3");
  const auto edited = verifyLog(server);
  EXPECT_EQ(edited.status, 1) << edited.output;
  EXPECT_NE(edited.output.find("broken at entry 3"), std::string::npos) << edited.output;

  dropTrigger(server, db, "activity_log_no_delete");
  db.exec("DELETE FROM activity_log WHERE seq = 2");
  const auto removed = verifyLog(server);
  EXPECT_EQ(removed.status, 1) << removed.output;
  EXPECT_NE(removed.output.find("broken at entry 2"), std::string::npos) << removed.output;
}

TEST_F(ActivityChainTest, AnImportWhoseLogWasRewrittenIsRefused) {
  if (server.onPostgres()) GTEST_SKIP() << "backups are SQLite files; PostgreSQL has none";
  const std::string exported = server.get("/api/backup/export", owner).body;
  const std::string path = server.folder() + "/edited.db";
  std::ofstream(path, std::ios::binary) << exported;
  {
    // The schema stays exactly as it was: only the entry changes.
    DbPeek edit(path);
    const std::string trigger =
        edit.text("SELECT sql FROM sqlite_master WHERE name = 'activity_log_no_update'");
    edit.exec("DROP TRIGGER activity_log_no_update");
    edit.exec("UPDATE activity_log SET action = 'NOTHING_HAPPENED' WHERE seq = 2");
    edit.exec(trigger);
  }
  const Reply reply =
      server.send("POST", "/api/backup/import", fileBytes(path), "application/octet-stream", owner);
  EXPECT_EQ(reply.status, 400) << reply.body;
  // The server's standard error is read by another thread: give the line time to arrive.
  const std::string reason = "activity log broken at entry 2";
  for (int i = 0; i < 100 && server.errorOutput().find(reason) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(server.errorOutput().find(reason), std::string::npos) << server.errorOutput();
  EXPECT_EQ(verifyLog(server).status, 0);
}

TEST(ActivityChain, EntriesWrittenBeforeTheChainAreLinkedWhenItIsAdded) {
  TestServer server;
  const auto owner = server.setupAndLogin();
  {
    // Back to the schema before the chain, with entries in it.
    DbPeek db(server.dbPath());
    db.exec("DROP INDEX activity_log_seq");
    dropTrigger(server, db, "activity_log_no_update");
    db.exec("ALTER TABLE activity_log DROP COLUMN seq");
    db.exec("ALTER TABLE activity_log DROP COLUMN hash");
    db.exec(server.onPostgres()
                ? "CREATE TRIGGER activity_log_no_update BEFORE UPDATE ON activity_log FOR EACH "
                  "ROW EXECUTE FUNCTION activity_log_refuse_change()"
                : "CREATE TRIGGER activity_log_no_update BEFORE UPDATE ON activity_log\nBEGIN\n  "
                  "SELECT RAISE(ABORT, 'activity_log is append-only');\nEND");
    db.exec("DELETE FROM schema_migrations WHERE version = 4");
    db.exec(
        "INSERT INTO activity_log (id, actor_name, action, created_at, created_ms) VALUES "
        "('old-1', 'Owner', 'OLD_ONE', '2024-01-01T10:00:00', 1704103200000), "
        "('old-2', 'Owner', 'OLD_TWO', '2024-01-01T11:00:00', 1704106800000)");
  }
  server.stop();
  const auto migrated = orvanta::test::migrateDeploy(server);
  ASSERT_EQ(migrated.status, 0) << migrated.output;
  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE hash IS NULL"), 0);
  EXPECT_GT(db.count("SELECT seq FROM activity_log WHERE id = 'old-2'"),
            db.count("SELECT seq FROM activity_log WHERE id = 'old-1'"));
  const auto check = verifyLog(server);
  EXPECT_EQ(check.status, 0) << check.output;
  // Linked entries stay fixed.
  EXPECT_THROW(db.exec("UPDATE activity_log SET action = 'X' WHERE id = 'old-1'"),
               std::runtime_error);
}

}  // namespace
