/*
 * Runs one SQL text with "?" placeholders on either SQLite or PostgreSQL behind a single handle:
 * construct, bind from index 1, step through rows, read columns from 0. On SQLite a registered
 * connection keeps its prepared statements by text, and a handle borrows one and gives it back on
 * destruction. On PostgreSQL nothing is kept: values are collected as text and the query is sent
 * at the first step. Column reads are meaningful only after a step that returned true.
 */
#include <orvanta_server/db.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/sql_dialect.h>

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvanta::server {

using namespace sqlite_api;

namespace {

// A connection is used by one request at a time, so its own map needs no lock; the registry
// of connections does, as databases open and close (tests, restores).
struct Kept {
  // Null only until the first successful prepare; the map entry owns it and dropStatementsFor
  // finalizes it.
  sqlite3_stmt* stmt = nullptr;
  bool inUse = false;  // a second handle of the same text meanwhile gets its own statement
};
using Statements = std::unordered_map<std::string, Kept>;

// The mutex guards the outer map only. Each inner map sits behind a unique_ptr, so its address
// holds when other connections are added or removed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<sqlite3*, std::unique_ptr<Statements>> connections;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// The pointer is used after the lock is released, so it stays valid only until the connection's
// statements are dropped or replaced. Null means the connection was never registered.
Statements* statementsOf(sqlite3* db) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.connections.find(db);
  return it == r.connections.end() ? nullptr : it->second.get();
}

// SQLite's "?" placeholders as PostgreSQL's "$1", "$2", ... (none are inside quotes here, but a
// quoted "?" is left alone all the same).
std::string numberedPlaceholders(const char* text, int& count) {
  // For example "a = ? AND b = '?'" becomes "a = $1 AND b = '?'" with count 1. A doubled quote
  // inside a literal flips the flag twice and so changes nothing.
  std::string out;
  bool quoted = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\'') quoted = !quoted;
    if (*p == '?' && !quoted) {
      out += '$' + std::to_string(++count);
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

struct KeptStatement::Postgres {
  PGconn* conn = nullptr;
  std::string text;
  std::vector<std::optional<std::string>> values;
  PGresult* result = nullptr;
  // Starts before the first row, so the first step lands on row 0.
  int row = -1;

  ~Postgres() {
    if (result != nullptr) PQclear(result);
  }
  void set(int index, std::optional<std::string> value) {
    if (index < 1 || static_cast<std::size_t>(index) > values.size()) {
      throw std::runtime_error("bind index " + std::to_string(index) + " out of range");
    }
    values[static_cast<std::size_t>(index) - 1] = std::move(value);
  }
  const char* cell(int column) const { return PQgetvalue(result, row, column); }
  bool step() {
    if (result == nullptr) {
      // These pointers borrow from values, which must not change until the call returns; a null
      // pointer sends SQL NULL.
      std::vector<const char*> params;
      params.reserve(values.size());
      for (const auto& v : values) params.push_back(v ? v->c_str() : nullptr);
      result = PQexecParams(conn, text.c_str(), static_cast<int>(params.size()), nullptr,
                            params.data(), nullptr, nullptr, 0);
      const ExecStatusType status = PQresultStatus(result);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // With its SQLSTATE, so a deadlock can be told from a broken statement.
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        throw soci::postgresql_soci_error(PQresultErrorMessage(result),
                                          state != nullptr ? state : "00000");
      }
    }
    // The whole result is already in memory. With two rows, row becomes 0, then 1, then 2, which
    // ends the loop; a command without rows ends at once.
    return ++row < PQntuples(result);
  }
};

// Without this call a connection still works, but each handle prepares and finalizes its own
// statement.
void keepStatementsFor(sqlite3* db) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.connections[db] = std::make_unique<Statements>();
}

// No handle borrowing from this connection may still be alive, as its statement and flag go away
// here. Call it before closing the connection, since SQLite won't fully close one with unfinalized
// statements.
void dropStatementsFor(sqlite3* db) {
  std::unique_ptr<Statements> statements;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.connections.find(db);
    if (it == r.connections.end()) return;
    statements = std::move(it->second);
    r.connections.erase(it);
  }
  for (const auto& [text, kept] : *statements) sqlite3_finalize(kept.stmt);
}

KeptStatement::KeptStatement(soci::session& sql, const char* text) {
  if (engineOf(sql) == Engine::PostgreSQL) {
    pg_ = std::make_unique<Postgres>();
    pg_->conn = static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
    int count = 0;
    pg_->text = numberedPlaceholders(text, count);
    pg_->values.resize(static_cast<std::size_t>(count));
    return;
  }
  db_ = static_cast<soci::sqlite3_session_backend*>(sql.get_backend())->conn_;
  Statements* statements = statementsOf(db_);
  if (statements) {
    Kept& kept = (*statements)[text];
    // A new entry starts with a null statement. If preparing fails, the entry is removed so that
    // no empty one stays behind.
    if (kept.stmt == nullptr && sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT,
                                                   &kept.stmt, nullptr) != SQLITE_OK) {
      statements->erase(text);
      fail();
    }
    if (!kept.inUse) {
      kept.inUse = true;
      stmt_ = kept.stmt;
      // The map's elements don't move when it grows, so this pointer survives later insertions.
      inUse_ = &kept.inUse;
      return;
    }
  }
  // Reached when the connection has no map or the kept statement is busy. inUse_ stays null, which
  // tells the destructor to finalize this one.
  if (sqlite3_prepare_v2(db_, text, -1, &stmt_, nullptr) != SQLITE_OK) fail();
}

KeptStatement::~KeptStatement() {
  if (pg_) return;
  if (inUse_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Reset ends the execution but keeps the bound values, so they are cleared separately before the
  // next borrower gets the statement.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *inUse_ = false;
}

KeptStatement& KeptStatement::bind(int index, const std::string& value) {
  if (pg_) {
    pg_->set(index, value);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before step.
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail();
  }
  return *this;
}

KeptStatement& KeptStatement::bind(int index, const std::optional<std::string>& value) {
  if (pg_) {
    pg_->set(index, value);
    return *this;
  }
  if (value) return bind(index, *value);
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail();
  return *this;
}

KeptStatement& KeptStatement::bind(int index, double value) {
  if (pg_) {
    char digits[32];
    // Seventeen significant digits bring back the same double: 0.1 is sent as 0.10000000000000001.
    // The longest finite value takes 24 characters, so the buffer suffices.
    std::snprintf(digits, sizeof digits, "%.17g", value);
    pg_->set(index, std::string(digits));
    return *this;
  }
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail();
  return *this;
}

KeptStatement& KeptStatement::bind(int index, const std::optional<double>& value) {
  // Only null is handled here for PostgreSQL; a value goes on to the plain double overload, which
  // checks the engine itself.
  if (pg_ && !value) {
    pg_->set(index, std::nullopt);
    return *this;
  }
  if (value) return bind(index, *value);
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail();
  return *this;
}

KeptStatement& KeptStatement::bind(int index, long long value) {
  if (pg_) {
    pg_->set(index, std::to_string(value));
    return *this;
  }
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
  return *this;
}

bool KeptStatement::step() {
  if (pg_) return pg_->step();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail();
}

void KeptStatement::run() {
  // Rows are discarded, but stepping to the end matters on SQLite, where a statement finishes only
  // then.
  while (step()) {
  }
}

bool KeptStatement::isNull(int column) const {
  if (pg_) return PQgetisnull(pg_->result, pg_->row, column) != 0;
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string KeptStatement::text(int column) const {
  if (pg_) {
    return std::string(pg_->cell(column),
                       static_cast<std::size_t>(PQgetlength(pg_->result, pg_->row, column)));
  }
  // The text must be fetched before its byte count, as fetching may convert the value. NULL gives
  // an empty string on both engines; optText tells the two apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> KeptStatement::optText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

double KeptStatement::number(int column) const {
  if (pg_) return std::strtod(pg_->cell(column), nullptr);
  return sqlite3_column_double(stmt_, column);
}

long long KeptStatement::whole(int column) const {
  // Parsing stops at the first character that isn't a digit, so "12.50" gives 12, and NULL, read
  // as empty text, gives 0.
  if (pg_) return std::strtoll(pg_->cell(column), nullptr, 10);
  return sqlite3_column_int64(stmt_, column);
}

void KeptStatement::fail() const {
  // The message belongs to the connection's latest call, so this must run before any other SQLite
  // call on it. Only the SQLite path sets db_.
  throw std::runtime_error(sqlite3_errmsg(db_));
}

}  // namespace orvanta::server
