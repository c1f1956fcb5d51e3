#include <orvanta_server/db.h>

#include <gtest/gtest.h>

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

  // Calls work(t, n) `each` times from each of `threads` threads at once.
  template <class Work>
  static void fromThreads(int threads, int each, Work work) {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        for (int n = 0; n < each; ++n) work(t, n);
      });
    }
    for (auto& thread : running) thread.join();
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
  fromThreads(kThreads, kEach, [&](int t, int n) {
    const std::string name = std::to_string(t) + "-" + std::to_string(n);
    if (t % 3 == 0) {
      db_->write([&](soci::session& sql) {
        sql << "INSERT INTO kept (name, parent) VALUES (:n, 1)", soci::use(name);
      });
    } else {
      add(name, 1);
    }
  });
  const int rows = db_->read([](soci::session& sql) {
    int n = 0;
    sql << "SELECT COUNT(*) FROM kept", soci::into(n);
    return n;
  });
  EXPECT_EQ(rows, kThreads * kEach);
}

// Commits past the log's checkpoint size reach the database file, and the log starts again from
// its beginning instead of growing with them, also while writers queue up without a pause.
TEST_F(SharedCommits, TheLogIsCopiedBackAndStartsAgain) {
  const fs::path file = dir_ / "t.db";
  const fs::path log = dir_ / "t.db-wal";
  db_->exclusive([](soci::session& sql) { sql << "CREATE TABLE filler (b BLOB)"; });
  const auto before = fs::file_size(file);
  // About two pages a commit: 12,000 pages in all. A log that never starts again holds all of
  // them; one that does, the 1,000 committed before a copy is due and the commit that passed it.
  fromThreads(4, 1500, [&](int t, int) {
    const auto insert = [](soci::session& sql) {
      sql << "INSERT INTO filler (b) VALUES (zeroblob(3000))";
      return 0;
    };
    if (t == 0) {
      db_->write(insert);
    } else {
      db_->writeTogether(insert);
    }
  });
  EXPECT_GE(fs::file_size(file), before + 2000 * 4096);
  // A frame is a page and its 24-byte header.
  EXPECT_LT(fs::file_size(log), std::uintmax_t{3000} * (4096 + 24));
}

}  // namespace
