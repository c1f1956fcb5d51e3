#pragma once

#include <orvanta_server/soci_optional.h>
#include <orvanta_server/sql_dialect.h>
#include <soci/soci.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace sqlite_api {
struct sqlite3;
}

namespace orvanta::server {

// The one storage layer of the server: a pool of SOCI sessions on one SQLite
// file (WAL, synchronous=FULL, foreign keys, busy timeout) or on one
// PostgreSQL database (synchronous_commit on).
//
// read(f):  f(soci::session&) inside a read transaction (a consistent snapshot).
// write(f): f(soci::session&) inside a write transaction. Writers are
//           serialised in-process and the transaction takes the write lock at
//           BEGIN, so concurrent requests never fail with SQLITE_BUSY half way.
//           On PostgreSQL the transaction takes one database-wide advisory
//           lock first, so writers from several server processes queue the
//           same way and no read-then-write step can lose an update.
//           Any exception rolls everything back and is rethrown, except
//           that a transaction PostgreSQL gave up as a deadlock or a
//           serialization failure (against another program's transaction)
//           is run again, a few times at most: f must do nothing outside the
//           session that it could not do twice.
// writeTogether(f): as write(f), for the short transactions many tills send at
//           once (sales). On SQLite, writers that queue up behind one another
//           share one transaction and one COMMIT (each joining writer inside a
//           savepoint of its own): a burst of sales pays for one flush to disk,
//           not one each. A failure in f undoes only f's own work. Returns once
//           the shared commit is on disk, or throws if it failed (then nothing
//           of f is kept). Alone, a writer runs as it would in write(f).
//
// Always bind values (soci::use); never build SQL from request input.
// Never nest these calls: use the session you were given (a nested write
// waits on itself; nested reads would not see the open transaction).
class Database {
 public:
  // Opens (for SQLite creating when missing) the database. poolSize sessions
  // are opened up front.
  Database(const DatabaseTarget& target, std::size_t poolSize);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The SQLite file ("" on PostgreSQL).
  const std::string& path() const { return target_.path; }
  Engine engine() const { return target_.engine; }

  template <class F>
  decltype(auto) read(F&& f) {
    Lease lease(*this);
    soci::session& sql = lease.session();
    Transaction tx(sql, false);
    if constexpr (std::is_void_v<decltype(f(sql))>) {
      f(sql);
      tx.commit();
    } else {
      decltype(auto) result = f(sql);
      tx.commit();
      return result;
    }
  }

  template <class F>
  decltype(auto) write(F&& f) {
    const auto lock = lockWriter();
    Lease lease(*this);
    soci::session& sql = lease.session();
    for (int attempt = 1;; ++attempt) {
      try {
        Transaction tx(sql, true);
        if constexpr (std::is_void_v<decltype(f(sql))>) {
          f(sql);
          tx.commit();
          return;
        } else {
          decltype(auto) result = f(sql);
          tx.commit();
          return result;
        }
      } catch (const std::exception& e) {
        if (attempt >= kWriteAttempts || !worthRetrying(e)) throw;
      }
    }
  }

  template <class F>
  auto writeTogether(F&& f) {
    using Result = std::decay_t<decltype(f(std::declval<soci::session&>()))>;
    static_assert(!std::is_void_v<Result>, "writeTogether's work gives the answer to keep");
    if (target_.engine != Engine::SQLite) return write(std::forward<F>(f));
    auto lock = lockWriter(true);
    soci::session& sql = joinGroup();
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
      result.emplace(f(sql));
    } catch (...) {
      failure = std::current_exception();
    }
    settleMember(lock, failure == nullptr);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

  // Runs f(soci::session&) with the writer lock held and no transaction open:
  // for work that manages its own transactions (migrations, restoring a backup).
  template <class F>
  decltype(auto) exclusive(F&& f) {
    const auto lock = lockWriter();
    Lease lease(*this);
    return f(lease.session());
  }

  // Runs f(soci::session&) on a pooled session with no transaction and no
  // lock (for reads that manage themselves, such as an online backup).
  template <class F>
  decltype(auto) connection(F&& f) {
    Lease lease(*this);
    return f(lease.session());
  }

  // Writers waiting for the writer lock at this moment.
  int writersQueued() const { return writersQueued_; }

  // Applies the connection settings to a freshly opened session.
  static void configureSession(soci::session& sql);

  // Taken by every writing transaction on PostgreSQL (pg_advisory_xact_lock).
  static constexpr long long kWriterLockKey = 0x4F52564E01;

 private:
  // One pooled session, held for the duration of a call. On PostgreSQL the
  // pool's connections are opened on first use rather than all at start: each
  // costs the server a process and a password exchange, and most are never
  // needed by a small shop.
  class Lease {
   public:
    explicit Lease(Database& db);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    soci::session& session() { return *session_; }

   private:
    soci::connection_pool& pool_;
    std::size_t position_;
    soci::session* session_;
  };

  // How many times write() runs a transaction PostgreSQL keeps giving up.
  static constexpr int kWriteAttempts = 4;
  // True for a deadlock or serialization failure: the transaction may succeed if run again.
  static bool worthRetrying(const std::exception& e);

  // Opens one pooled session and applies the connection settings.
  void open(soci::session& sql);

  class Transaction {
   public:
    Transaction(soci::session& sql, bool forWrite);
    ~Transaction();
    void commit();

   private:
    soci::session& sql_;
    bool open_ = false;
  };

  // Takes the writer lock, counted while waiting for it so that a shared transaction knows
  // another writer is coming. Unless that writer is joining it, a shared transaction left
  // open is committed first.
  std::unique_lock<std::mutex> lockWriter(bool joining = false);

  // The shared transaction of writeTogether, guarded by writeMutex_.
  struct Group {
    std::optional<Lease> lease;
    int members = 0;         // writers whose work it holds
    bool savepoint = false;  // the current writer's work is in a savepoint of its own
    bool finished = false;
    std::exception_ptr failure;  // set when the shared commit failed
    std::condition_variable done;
  };
  // Joins (or begins) the shared transaction; a writer joining others' work gets a savepoint.
  soci::session& joinGroup();
  // Keeps or undoes this writer's work; commits the group when no other writer is
  // queued (or the group is full), else leaves the commit to the next writer and waits for
  // it. Throws the commit's failure to a writer whose work was kept.
  void settleMember(std::unique_lock<std::mutex>& lock, bool keep);
  // Commits (or after a failure, or told not to keep it, rolls back) the open group and wakes
  // its members.
  void finishGroup(bool keep = true);
  // Most writers sharing one commit: each one more makes the first wait longer.
  static constexpr int kMostInGroup = 16;

  DatabaseTarget target_;
  std::size_t poolSize_;
  std::unique_ptr<soci::connection_pool> pool_;
  std::mutex writeMutex_;
  std::atomic<int> writersQueued_{0};
  std::shared_ptr<Group> group_;
};

// The raw SQLite handle behind a SOCI session (for the backup API); throws
// on a PostgreSQL session. SOCI
// declares the SQLite C API inside namespace sqlite_api: include
// <soci/sqlite3/soci-sqlite3.h> (not <sqlite3.h>) and call sqlite_api::sqlite3_*.
sqlite_api::sqlite3* rawHandle(soci::session& sql);

// Typed reads from a soci::row that tolerate SQLite's column typing: a
// column declared INTEGER may come back as int or long long, a
// DOUBLE PRECISION value as double. NULL reads as none / the fallback.
std::optional<std::string> rowText(const soci::row& row, const std::string& column);
std::optional<double> rowNumber(const soci::row& row, const std::string& column);
std::optional<long long> rowWhole(const soci::row& row, const std::string& column);
bool rowBool(const soci::row& row, const std::string& column);

}  // namespace orvanta::server
