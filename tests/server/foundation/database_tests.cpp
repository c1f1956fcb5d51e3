#include <orvanta_server/db.h>

#include <gtest/gtest.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using orvanta::server::Database;
using orvanta::server::parseDatabaseUrl;

namespace {

class SharedCommits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvanta-db-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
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

  // Runs `first`'s work, and `second` from another thread once it queues behind it, so that
  // the two share one transaction; gives each one's outcome ("" when it succeeded).
  std::pair<std::string, std::string> together(int firstParent, int secondParent,
                                               bool secondThrows) {
    std::string firstOutcome;
    std::string secondOutcome;
    std::thread second;
    try {
      db_->writeTogether([&](soci::session& sql) {
        sql << "INSERT INTO kept (name, parent) VALUES ('first', :p)", soci::use(firstParent);
        second = std::thread([&] {
          try {
            db_->writeTogether([&](soci::session& inner) {
              inner << "INSERT INTO kept (name, parent) VALUES ('second', :p)",
                  soci::use(secondParent);
              if (secondThrows) throw std::runtime_error("refused");
              return 0;
            });
          } catch (const std::exception& e) {
            secondOutcome = e.what();
          }
        });
        while (db_->writersQueued() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
      });
    } catch (const std::exception& e) {
      firstOutcome = e.what();
    }
    second.join();
    return {firstOutcome, secondOutcome};
  }

  fs::path dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(SharedCommits, EachWriterKeepsExactlyWhatItWasToldWasKept) {
  // A writer's own failure undoes its own row only; a commit that fails (a deferred foreign key
  // checked at COMMIT) fails every writer in it, and keeps nothing of any.
  const auto [okFirst, refusedSecond] = together(1, 1, true);
  EXPECT_EQ(okFirst, "");
  EXPECT_EQ(refusedSecond, "refused");
  EXPECT_TRUE(stored("first"));
  EXPECT_FALSE(stored("second"));

  db_->write([](soci::session& sql) { sql << "DELETE FROM kept"; });
  const auto [firstOfFailed, secondOfFailed] = together(1, 99, false);
  EXPECT_NE(firstOfFailed, "");
  EXPECT_NE(secondOfFailed, "");
  EXPECT_FALSE(stored("first"));
  EXPECT_FALSE(stored("second"));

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
// asking for it.
TEST_F(SharedCommits, TheLogIsCopiedBackInTheBackground) {
  const fs::path file = dir_ / "t.db";
  const auto before = fs::file_size(file);
  const std::string page(4000, 'x');
  for (int i = 0; i < 1200; ++i) {
    db_->write([&](soci::session& sql) {
      sql << "INSERT INTO kept (name, parent) VALUES (:n, 1)", soci::use(page + std::to_string(i));
    });
  }
  for (int wait = 0; wait < 2000 && fs::file_size(file) < before + 1000 * 4096; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(fs::file_size(file), before + 1000 * 4096);
}

}  // namespace
