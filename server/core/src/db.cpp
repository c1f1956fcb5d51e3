#include <orvanta_server/db.h>
#include <orvanta_server/kept_statement.h>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <iostream>

namespace orvanta::server {

Database::Database(const DatabaseTarget& target, std::size_t poolSize)
    : target_(target),
      poolSize_(poolSize),
      pool_(std::make_unique<soci::connection_pool>(poolSize)) {
  if (target.engine == Engine::PostgreSQL) {
    // The first connection now, so a wrong URL or an unreachable server shows at start.
    Lease first(*this);
    return;
  }
  for (std::size_t i = 0; i < poolSize_; ++i) open(pool_->at(i));
}

void Database::open(soci::session& sql) {
  if (target_.engine == Engine::PostgreSQL) {
    sql.open(soci::postgresql, target_.connect);
  } else {
    // Quoted so that folders with spaces ("Application Support") work.
    sql.open(soci::sqlite3, "db=\"" + target_.path + "\" timeout=10");
  }
  try {
    configureSession(sql);
  } catch (...) {
    sql.close();
    throw;
  }
  if (target_.engine == Engine::SQLite) keepStatementsFor(rawHandle(sql));
}

Database::Lease::Lease(Database& db)
    : pool_(*db.pool_), position_(pool_.lease()), session_(&pool_.at(position_)) {
  if (session_->get_backend() != nullptr) return;
  try {
    db.open(*session_);
  } catch (...) {
    pool_.give_back(position_);
    throw;
  }
}

Database::Lease::~Lease() {
  pool_.give_back(position_);
}

Database::~Database() {
  if (target_.engine != Engine::SQLite) return;
  // Kept statements hold their connection open: finalise them before the pool closes it.
  for (std::size_t i = 0; i < poolSize_; ++i) dropStatementsFor(rawHandle(pool_->at(i)));
}

std::unique_lock<std::mutex> Database::lockWriter(bool joining) {
  ++writersQueued_;
  std::unique_lock lock(writeMutex_);
  --writersQueued_;
  if (group_ && !joining) finishGroup();
  return lock;
}

soci::session& Database::joinGroup() {
  if (!group_) {
    auto group = std::make_shared<Group>();
    group->lease.emplace(*this);
    // Savepoints keep an undo copy of each page their writer changes, on disk past 64 KiB
    // unless temporary storage is in memory; set before BEGIN, which is when it is read.
    soci::session& sql = group->lease->session();
    KeptStatement(sql, "PRAGMA temp_store=MEMORY").run();
    try {
      // IMMEDIATE, as write() does: the group holds the write lock until its commit.
      KeptStatement(sql, "BEGIN IMMEDIATE").run();
    } catch (...) {
      KeptStatement(sql, "PRAGMA temp_store=DEFAULT").run();
      throw;
    }
    group_ = std::move(group);
  }
  soci::session& sql = group_->lease->session();
  // The first writer's failure can undo the whole transaction; a savepoint (whose undo
  // record costs a copy of every page the writer changes) only keeps others' work apart.
  group_->savepoint = group_->members > 0;
  if (group_->savepoint) KeptStatement(sql, "SAVEPOINT together").run();
  return sql;
}

void Database::settleMember(std::unique_lock<std::mutex>& lock, bool keep) {
  const std::shared_ptr<Group> group = group_;
  soci::session& sql = group->lease->session();
  if (group->savepoint) {
    try {
      if (!keep) KeptStatement(sql, "ROLLBACK TO together").run();
      KeptStatement(sql, "RELEASE together").run();
    } catch (...) {
      // The transaction itself is broken: nobody's work in it can be kept.
      group->failure = std::current_exception();
      finishGroup();
    }
  } else if (!keep) {
    finishGroup(false);
  }
  if (keep && !group->finished) ++group->members;
  if (!group->finished && (writersQueued_ == 0 || group->members >= kMostInGroup)) finishGroup();
  if (!keep) return;
  group->done.wait(lock, [&] { return group->finished; });
  if (group->failure) std::rethrow_exception(group->failure);
}

void Database::finishGroup(bool keep) {
  const std::shared_ptr<Group> group = std::move(group_);
  soci::session& sql = group->lease->session();
  if (keep && !group->failure) {
    try {
      KeptStatement(sql, "COMMIT").run();
    } catch (...) {
      group->failure = std::current_exception();
    }
  }
  if (!keep || group->failure) {
    try {
      KeptStatement(sql, "ROLLBACK").run();
    } catch (const std::exception& e) {
      std::cerr << "rollback failed: " << e.what() << std::endl;
    }
  }
  try {
    // Large sorts elsewhere spill to disk again.
    KeptStatement(sql, "PRAGMA temp_store=DEFAULT").run();
  } catch (const std::exception& e) {
    std::cerr << "temp_store not reset: " << e.what() << std::endl;
  }
  group->lease.reset();
  group->finished = true;
  group->done.notify_all();
}

void Database::configureSession(soci::session& sql) {
  if (engineOf(sql) == Engine::PostgreSQL) {
    // An answered commit must be on disk, whatever the cluster's default.
    sql << "SET synchronous_commit = on";
    sql << "SET client_min_messages = warning";
    return;
  }
  // WAL lets readers run beside the one writer; FULL makes an answered
  // commit durable across a power cut.
  sql << "PRAGMA journal_mode=WAL";
  sql << "PRAGMA synchronous=FULL";
  sql << "PRAGMA foreign_keys=ON";
  sql << "PRAGMA busy_timeout=10000";
  sql << "PRAGMA mmap_size=1073741824";
}

Database::Transaction::Transaction(soci::session& sql, bool forWrite) : sql_(sql) {
  if (engineOf(sql_) == Engine::PostgreSQL) {
    if (forWrite) {
      sql_ << "BEGIN";
      open_ = true;
      // Writers queue as they do on SQLite: a sale's stock check and its
      // decrement can't interleave with another writer's, in this process or another.
      try {
        sql_ << "SELECT pg_advisory_xact_lock(" + std::to_string(kWriterLockKey) + ")";
      } catch (...) {
        // No destructor runs for a half-made transaction: end it here.
        try {
          sql_ << "ROLLBACK";
        } catch (const std::exception& e) {
          std::cerr << "rollback failed: " << e.what() << std::endl;
        }
        throw;
      }
    } else {
      // A read sees one snapshot, as a SQLite read transaction does.
      sql_ << "BEGIN ISOLATION LEVEL REPEATABLE READ";
      open_ = true;
    }
    return;
  }
  // IMMEDIATE takes the write lock up front: a deferred transaction that
  // reads first could otherwise fail to upgrade while another writer commits.
  KeptStatement(sql_, forWrite ? "BEGIN IMMEDIATE" : "BEGIN").run();
  open_ = true;
}

Database::Transaction::~Transaction() {
  if (!open_) return;
  try {
    KeptStatement(sql_, "ROLLBACK").run();
  } catch (const std::exception& e) {
    std::cerr << "rollback failed: " << e.what() << std::endl;
  }
}

void Database::Transaction::commit() {
  KeptStatement(sql_, "COMMIT").run();
  open_ = false;
}

bool Database::worthRetrying(const std::exception& e) {
  const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e);
  if (pg == nullptr) return false;
  const std::string state = pg->sqlstate();
  if (state != "40001" && state != "40P01") return false;
  std::cerr << "[db] write transaction run again after: " << e.what() << std::endl;
  return true;
}

sqlite_api::sqlite3* rawHandle(soci::session& sql) {
  if (engineOf(sql) != Engine::SQLite) throw std::logic_error("not a SQLite session");
  auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
  return backend->conn_;
}

}  // namespace orvanta::server

namespace orvanta::server {

namespace {
std::size_t columnIndex(const soci::row& row, const std::string& column) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row.get_properties(i).get_name() == column) return i;
  }
  throw std::runtime_error("no column " + column + " in the result");
}
}  // namespace

std::optional<std::string> rowText(const soci::row& row, const std::string& column) {
  const std::size_t i = columnIndex(row, column);
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  return row.get<std::string>(i);
}

std::optional<double> rowNumber(const soci::row& row, const std::string& column) {
  const std::size_t i = columnIndex(row, column);
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(i);
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return static_cast<double>(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
      return static_cast<double>(row.get<unsigned long long>(i));
    default:
      return std::stod(row.get<std::string>(i));
  }
}

std::optional<long long> rowWhole(const soci::row& row, const std::string& column) {
  const std::size_t i = columnIndex(row, column);
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return row.get<long long>(i);
    case soci::dt_unsigned_long_long:
      return static_cast<long long>(row.get<unsigned long long>(i));
    case soci::dt_double:
      return static_cast<long long>(row.get<double>(i));
    default:
      return std::stoll(row.get<std::string>(i));
  }
}

bool rowBool(const soci::row& row, const std::string& column) {
  return rowWhole(row, column).value_or(0) != 0;
}

}  // namespace orvanta::server
