#pragma once

#include "private_postgres.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace orvanta::test {

// Reads or adjusts the server's database directly, beside the running server (WAL allows it).
// For checks that no route exposes (the activity log, row counts) and for placing a record at
// another time. Given a TestServer's postgresql:// URL, each call runs on a connection of its own.
class DbPeek {
 public:
  explicit DbPeek(const std::string& path) {
    if (path.rfind("postgresql://", 0) == 0) {
      url_ = path;
      return;
    }
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open db");
    sqlite3_busy_timeout(db_, 10000);
  }
  ~DbPeek() {
    if (db_ != nullptr) sqlite3_close(db_);
  }
  DbPeek(const DbPeek&) = delete;
  DbPeek& operator=(const DbPeek&) = delete;

  void exec(const std::string& sql) {
    if (!url_.empty()) {
      const PgResult result = runPostgresSql(url_, sql);
      if (!result.error.empty())
        throw std::runtime_error("sql failed: " + result.error + " in " + sql);
      return;
    }
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("sql failed: " + text + " in " + sql);
    }
  }

  // The first column of the first row as text ("" for none or NULL).
  std::string text(const std::string& sql) {
    if (!url_.empty()) {
      const PgResult result = runPostgresSql(url_, sql);
      if (!result.error.empty())
        throw std::runtime_error("sql failed: " + result.error + " in " + sql);
      return result.value;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    }
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  long long count(const std::string& sql) {
    const std::string value = text(sql);
    return value.empty() ? 0 : std::stoll(value);
  }

 private:
  sqlite3* db_ = nullptr;
  std::string url_;
};

}  // namespace orvanta::test
