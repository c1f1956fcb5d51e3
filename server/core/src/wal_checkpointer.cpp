#include <orvanta_server/wal_checkpointer.h>

#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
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
  auto* checkpointer = static_cast<WalCheckpointer*>(self);
  // A log no longer than what was copied has started again from its beginning.
  int copied = checkpointer->copied_.load();
  if (pages <= copied && checkpointer->copied_.compare_exchange_strong(copied, 0)) copied = 0;
  if (pages - copied < kPagesBeforeCheckpoint) return SQLITE_OK;
  {
    std::lock_guard lock(checkpointer->mutex_);
    checkpointer->due_ = true;
  }
  checkpointer->wake_.notify_one();
  return SQLITE_OK;
}

WalCheckpointer::Copied WalCheckpointer::checkpoint() {
  // PASSIVE copies what no reader still needs and waits for nobody.
  Copied result;
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &result.log,
                                           &result.copied);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    std::cerr << "[db] checkpoint failed: " << sqlite3_errmsg(db_) << std::endl;
  }
  return result;
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (stopping_) return;
    due_ = false;
    lock.unlock();
    // The log is copied beside the writers. It starts again from its beginning only if a writer
    // begins when every page of it is copied, as happens when a copy ends between commits.
    // Under commits without a pause it never is, so once the log is long the pages added
    // during the copy (a few) are copied with the writers held off for that moment. Holding
    // them off only then, not after every copy, spares most commits the wait.
    Copied copied = checkpoint();
    if (copied.log >= kPagesBeforeRestart) {
      const std::unique_lock writers = lockWriters_();
      copied = checkpoint();
    }
    copied_.store(std::max(copied.copied, 0));
    lock.lock();
    // Commits made meanwhile asked again for what was just done.
    due_ = false;
  }
}

}  // namespace orvanta::server
