#include <orvanta_server/db.h>
#include <orvanta_server/paced_write_back.h>

#include <gtest/gtest.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using orvanta::server::Database;
using orvanta::server::parseDatabaseUrl;

namespace {

// Runs statements on a connection of SQLite's own.
void run(sqlite_api::sqlite3* db, const std::string& statements) {
  EXPECT_EQ(sqlite_api::sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << statements;
}

// The first column of each row of `query`, each followed by ";".
std::string rowsOf(sqlite_api::sqlite3* db, const std::string& query) {
  using namespace sqlite_api;
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << query;
  std::string out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    out += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    out += ";";
  }
  sqlite3_finalize(statement);
  return out;
}

class SharedCommits : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanta-db-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    db_ = std::make_unique<Database>(parseDatabaseUrl("file:" + (dir_ / "t.db").string()), 4);
    db_->exclusive([](soci::session& sql) {
      sql << "CREATE TABLE parent (id INTEGER PRIMARY KEY)";
      sql << "CREATE TABLE kept (name TEXT PRIMARY KEY, parent INTEGER REFERENCES parent (id) "
             "DEFERRABLE INITIALLY DEFERRED)";
      sql << "INSERT INTO parent (id) VALUES (1)";
    });
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }

  // Adds a row as one writer of a shared commit.
  std::string add(const std::string& name, int parent) {
    return db_->writeTogether([&](soci::session& sql) {
      sql << "INSERT INTO kept (name, parent) VALUES (:n, :p)", soci::use(name), soci::use(parent);
      return name;
    });
  }

  bool stored(const std::string& name) {
    return db_->read([&](soci::session& sql) {
      int n = 0;
      sql << "SELECT COUNT(*) FROM kept WHERE name = :n", soci::use(name), soci::into(n);
      return n == 1;
    });
  }

  // What one of two writers does: the parent its row names (99: none, failing the deferred
  // check at COMMIT) and whether its work then fails.
  struct Writer {
    int parent = 1;
    bool fails = false;
  };

  // Runs `first`, and `second` from another thread once it queues behind it, so that the two
  // share one transaction; gives each one's outcome ("" when it succeeded).
  std::pair<std::string, std::string> together(Writer first, Writer second) {
    const auto work = [](const Writer& writer, const char* name, soci::session& sql) {
      sql << "INSERT INTO kept (name, parent) VALUES (:n, :p)", soci::use(std::string(name)),
          soci::use(writer.parent);
      if (writer.fails) throw std::runtime_error("refused");
    };
    std::string firstOutcome;
    std::string secondOutcome;
    std::thread other;
    try {
      db_->writeTogether([&](soci::session& sql) {
        other = std::thread([&] {
          try {
            db_->writeTogether([&](soci::session& inner) {
              work(second, "second", inner);
              return 0;
            });
          } catch (const std::exception& e) {
            secondOutcome = e.what();
          }
        });
        while (db_->writersQueued() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        work(first, "first", sql);
        return 0;
      });
    } catch (const std::exception& e) {
      firstOutcome = e.what();
    }
    other.join();
    return {firstOutcome, secondOutcome};
  }

  fs::path dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(SharedCommits, EachWriterKeepsExactlyWhatItWasToldWasKept) {
  // A writer's own failure undoes its own row only, whether it came first or joined; a commit
  // that fails (a deferred foreign key checked at COMMIT) fails every writer in it and keeps
  // nothing of any.
  struct Case {
    Writer first;
    Writer second;
    bool firstKept;
    bool secondKept;
  };
  const Case cases[] = {
      {{1, false}, {1, true}, true, false},
      {{1, true}, {1, false}, false, true},
      {{1, false}, {99, false}, false, false},
      {{99, false}, {1, false}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first.parent) + "/" + std::to_string(c.first.fails) + " then " +
                 std::to_string(c.second.parent) + "/" + std::to_string(c.second.fails));
    db_->write([](soci::session& sql) { sql << "DELETE FROM kept"; });
    const auto [first, second] = together(c.first, c.second);
    EXPECT_EQ(first.empty(), c.firstKept) << first;
    EXPECT_EQ(second.empty(), c.secondKept) << second;
    EXPECT_EQ(stored("first"), c.firstKept);
    EXPECT_EQ(stored("second"), c.secondKept);
  }
  // The next writers start clean.
  EXPECT_EQ(add("after", 1), "after");
  EXPECT_TRUE(stored("after"));
}

TEST_F(SharedCommits, PlainWritersAndSharedOnesInterleaveWithoutLosingAny) {
  constexpr int kThreads = 6;
  constexpr int kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEach; ++n) {
        const std::string name = std::to_string(t) + "-" + std::to_string(n);
        if (t % 3 == 0) {
          db_->write([&](soci::session& sql) {
            sql << "INSERT INTO kept (name, parent) VALUES (:n, 1)", soci::use(name);
          });
        } else {
          add(name, 1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const int rows = db_->read([](soci::session& sql) {
    int n = 0;
    sql << "SELECT COUNT(*) FROM kept", soci::into(n);
    return n;
  });
  EXPECT_EQ(rows, kThreads * kEach);
}

// Commits past the log's checkpoint size reach the database file with no reader or writer
// asking for it, and the log starts again from its beginning instead of growing with them.
TEST_F(SharedCommits, TheLogIsCopiedBackInTheBackgroundAndStartsAgain) {
  const fs::path file = dir_ / "t.db";
  const fs::path log = dir_ / "t.db-wal";
  db_->exclusive([](soci::session& sql) { sql << "CREATE TABLE filler (b BLOB)"; });
  const auto before = fs::file_size(file);
  // About two pages a commit: 12,000 pages in all. A log that never starts again holds all of
  // them; one that does, at most the 4,000 past which writers are held off for a copy, the
  // 1,000 committed before that copy is due and what was committed while it ran.
  constexpr int kCommits = 6000;
  for (int i = 0; i < kCommits; ++i) {
    db_->write([](soci::session& sql) { sql << "INSERT INTO filler (b) VALUES (zeroblob(3000))"; });
  }
  for (int wait = 0; wait < 2000 && fs::file_size(file) < before + 2000 * 4096; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(fs::file_size(file), before + 2000 * 4096);
  // A frame is a page and its 24-byte header.
  EXPECT_LT(fs::file_size(log), std::uintmax_t{6000} * (4096 + 24));
}

// The server's writes of the log, read back through SQLite's own file layer by a connection of
// another kind while the server holds the database open: small commits, one larger than what is
// held back before writing, and transactions that spilled frames to the log before they ended,
// one undone and one rewriting spilled pages before it commits, and a commit not flushed to disk.
TEST_F(SharedCommits, TheLogAsWrittenReadsTheSameThroughSQLitesOwnFiles) {
  db_->exclusive([](soci::session& sql) { sql << "CREATE TABLE filler (n INTEGER, b BLOB)"; });
  const auto insert = [](soci::session& sql, int rows, int n) {
    sql << "INSERT INTO filler (n, b) WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
           "FROM r WHERE i < :rows) SELECT :n, randomblob(4000) FROM r",
        soci::use(rows), soci::use(n);
  };
  for (int i = 0; i < 20; ++i) db_->write([&](soci::session& sql) { insert(sql, 1, 1); });
  db_->write([&](soci::session& sql) { insert(sql, 600, 2); });
  EXPECT_THROW(db_->write([&](soci::session& sql) {
    // A small cache makes the transaction write its pages to the log before it ends.
    sql << "PRAGMA cache_size = 20";
    insert(sql, 400, 3);
    sql << "PRAGMA cache_size = -2000";
    throw std::runtime_error("undone");
  }),
               std::runtime_error);
  for (int i = 0; i < 5; ++i) db_->write([&](soci::session& sql) { insert(sql, 2, 4); });
  // Spilled, then some of its pages written again before the commit.
  db_->write([&](soci::session& sql) {
    sql << "PRAGMA cache_size = 20";
    insert(sql, 300, 5);
    sql << "UPDATE filler SET n = 6 WHERE n = 5 AND rowid % 2 = 0";
    sql << "PRAGMA cache_size = -2000";
  });

  using namespace sqlite_api;
  // Connections of the server's kind, kept open while the other reads; their own checkpoints
  // would read the log back, and so write it out.
  const auto serverKind = [&] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ / "t.db").c_str(), &db), SQLITE_OK);
    sqlite3_wal_autocheckpoint(db, 0);
    return db;
  };
  // A commit that is not flushed to disk is read by others as soon as it is made.
  sqlite3* unflushed = serverKind();
  run(unflushed,
      "PRAGMA synchronous = OFF; INSERT INTO filler (n, b) VALUES (7, randomblob(4000)), (7, "
      "randomblob(4000)), (7, randomblob(4000))");
  // A transaction that spilled frames and was undone leaves nothing to be written over the
  // commit another connection then makes in the same part of the log.
  sqlite3* undone = serverKind();
  run(undone,
      "PRAGMA cache_size = 20; BEGIN; INSERT INTO filler (n, b) WITH RECURSIVE r(i) AS (SELECT 1 "
      "UNION ALL SELECT i + 1 FROM r WHERE i < 100) SELECT 8, randomblob(4000) FROM r; ROLLBACK");
  run(unflushed, "INSERT INTO filler (n, b) VALUES (9, randomblob(4000))");
  run(undone, "INSERT INTO filler (n, b) VALUES (10, randomblob(4000))");
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ / "t.db").c_str(), &plain, SQLITE_OPEN_READONLY, "unix"),
            SQLITE_OK);
  EXPECT_EQ(rowsOf(plain, "PRAGMA integrity_check"), "ok;");
  EXPECT_EQ(rowsOf(plain,
                   "SELECT n || ':' || COUNT(*) || ':' || SUM(length(b)) FROM filler GROUP BY n "
                   "ORDER BY n"),
            "1:20:80000;2:600:2400000;4:10:40000;5:150:600000;6:150:600000;7:3:12000;9:1:4000;"
            "10:1:4000;");
  sqlite3_close(plain);
  sqlite3_close(undone);
  sqlite3_close(unflushed);
}

// Pages copied into the database file through the layer that paces their write-back, many of
// its pieces' worth, read back the same through SQLite's own file layer.
TEST(PacedWriteBack, TheCopiedPagesReadTheSameThroughSQLitesOwnFiles) {
  using namespace sqlite_api;
  const char* layer = orvanta::server::pacedWriteBackLayer();
  if (layer == nullptr) GTEST_SKIP() << "This system cannot start a file's write-back.";
  char pattern[] = "/tmp/orvanta-paced-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string path = (dir / "p.db").string();
  const char* expected = "printf('%.3000c', char(65 + n % 26))";
  sqlite3* paced = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(path.c_str(), &paced, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer),
      SQLITE_OK);
  // About 3 MB through the log, copied into the file; then rows changed in place and copied
  // again as the connection closes.
  run(paced,
      "PRAGMA journal_mode = WAL; CREATE TABLE t (n INTEGER, b TEXT); INSERT INTO t (n, b) WITH "
      "RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 1000) SELECT n, "
      "printf('%.3000c', char(65 + n % 26)) FROM r; PRAGMA wal_checkpoint(TRUNCATE); UPDATE t "
      "SET b = lower(b) WHERE n % 3 = 0");
  EXPECT_EQ(sqlite3_close(paced), SQLITE_OK);

  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
  EXPECT_EQ(rowsOf(plain, "PRAGMA integrity_check"), "ok;");
  EXPECT_EQ(rowsOf(plain, std::string(
                              "SELECT COUNT(*) || ':' || SUM(b = CASE WHEN n % 3 = 0 THEN lower(") +
                              expected + ") ELSE " + expected + " END) FROM t"),
            "1000:1000;");
  sqlite3_close(plain);
  fs::remove_all(dir);
}

}  // namespace
