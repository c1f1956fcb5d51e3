#pragma once

#include "private_postgres.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace orvanta::test {

// Runs SQL straight on a database file (or a TestServer's PostgreSQL URL), outside the server (for
// checks at the SQL level and for arranging state the API cannot reach). Answers the first column
// of the first row as text ("" when none); error() is set when SQLite refused the statement.
struct SqlResult {
  std::string value;
  std::string error;
};

inline SqlResult runSql(const std::string& dbPath, const std::string& statement) {
  if (dbPath.rfind("postgresql://", 0) == 0) {
    const PgResult answer = runPostgresSql(dbPath, statement);
    return SqlResult{answer.value, answer.error};
  }
  sqlite3* db = nullptr;
  SqlResult result;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, statement.c_str(), -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      if (text != nullptr) result.value = reinterpret_cast<const char*>(text);
      while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    }
  }
  if (rc != SQLITE_DONE) result.error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

}  // namespace orvanta::test
