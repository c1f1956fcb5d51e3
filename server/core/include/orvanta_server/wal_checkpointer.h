#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sqlite_api {
struct sqlite3;
}

namespace orvanta::server {

// Copies a SQLite database's write-ahead log back into the database file on a thread of its
// own. Left to SQLite, the commit that takes the log past 1000 pages runs that copy (and its
// flush to disk) itself, and the till waiting for that sale waits for it too.
class WalCheckpointer {
 public:
  // Holds off this process's writers while it lasts.
  using LockWriters = std::function<std::unique_lock<std::mutex>()>;

  // Opens a connection of its own to the database file at `path`.
  WalCheckpointer(const std::string& path, LockWriters lockWriters);
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Hands the checkpoints of a connection's commits to this thread (replacing SQLite's own).
  void watch(sqlite_api::sqlite3* db);
  // Gives a connection its checkpoints back, before the connection outlives this.
  static void unwatch(sqlite_api::sqlite3* db);

  // The pages committed since the last copy at which the next is due (SQLite's own default).
  static constexpr int kPagesBeforeCheckpoint = 1000;
  // The log's length, in pages, past which writers are held off for a moment so that it can
  // start again from its beginning. Under commits without a pause its file stays below about
  // 20 MiB, and writers wait once in 4,000 pages committed rather than once in 1,000.
  static constexpr int kPagesBeforeRestart = 4000;

 private:
  // The log's length and how much of it is in the database file, in pages.
  struct Copied {
    int log = -1;
    int copied = -1;
  };

  static int afterCommit(void* self, sqlite_api::sqlite3* db, const char* schema, int pages);
  Copied checkpoint();
  void run();

  LockWriters lockWriters_;

  sqlite_api::sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  // The pages of the log copied by the last checkpoint.
  std::atomic<int> copied_{0};
  std::thread thread_;
};

}  // namespace orvanta::server
