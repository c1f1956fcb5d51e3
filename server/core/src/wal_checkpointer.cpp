#include <orvanta_server/wal_checkpointer.h>

#include <soci/sqlite3/soci-sqlite3.h>

#include <iostream>
#include <stdexcept>

namespace orvanta::server {

using namespace sqlite_api;

WalCheckpointer::WalCheckpointer(const std::string& path, LockWriters lockWriters)
    : lockWriters_(std::move(lockWriters)) {
  const auto fail = [this] {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("Could not open the database for checkpoints: " + reason);
  };
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    fail();
  }
  sqlite3_busy_timeout(db_, 10000);
  // A connection finds the log only once it has looked at the file; until then a checkpoint
  // through it copies nothing.
  if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  // This connection's own commits (none are expected) must not checkpoint in place either.
  sqlite3_wal_autocheckpoint(db_, 0);
  thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  sqlite3_close(db_);
}

void WalCheckpointer::watch(sqlite3* db) {
  sqlite3_wal_hook(db, &WalCheckpointer::afterCommit, this);
}

void WalCheckpointer::unwatch(sqlite3* db) {
  sqlite3_wal_hook(db, nullptr, nullptr);
}

int WalCheckpointer::afterCommit(void* self, sqlite3*, const char*, int pages) {
  if (pages < kPagesBeforeCheckpoint) return SQLITE_OK;
  auto* checkpointer = static_cast<WalCheckpointer*>(self);
  {
    std::lock_guard lock(checkpointer->mutex_);
    checkpointer->due_ = true;
  }
  checkpointer->wake_.notify_one();
  return SQLITE_OK;
}

void WalCheckpointer::checkpoint() {
  // PASSIVE copies what no reader still needs and waits for nobody.
  const int rc =
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    std::cerr << "[db] checkpoint failed: " << sqlite3_errmsg(db_) << std::endl;
  }
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (stopping_) return;
    due_ = false;
    lock.unlock();
    // The bulk of the log is copied beside the writers. The log starts again from its
    // beginning only if a writer begins when every page of it is copied, which with writers
    // committing all along is never: the pages they added meanwhile (a few) are copied with
    // the writers held off for that moment.
    checkpoint();
    {
      const std::unique_lock writers = lockWriters_();
      checkpoint();
    }
    lock.lock();
    // Commits made meanwhile asked again for what was just done; a log that could not start
    // again (a reader held on to it) asks again with the next commit.
    due_ = false;
  }
}

}  // namespace orvanta::server
