#pragma once

#include <soci/soci.h>

#include <memory>
#include <optional>
#include <string>

namespace sqlite_api {
struct sqlite3;
struct sqlite3_stmt;
}  // namespace sqlite_api

namespace orvanta::server {

// A statement prepared once per connection and kept for the next request: the hot paths (a
// sale) run the same few statements every time, and preparing them cost more than running them.
// Parameters bind by position (1-based, in the order of the placeholders); the statement is reset
// and its bindings cleared when this handle goes.
//
//   KeptStatement q(sql, "SELECT name FROM products WHERE id = ?");
//   q.bind(1, id);
//   while (q.step()) use(q.text(0));
//
// Connections of a Database are registered with it; any other connection, or a second handle of
// the same text while the first is open, gets a statement of its own, finalised with the handle.
// On PostgreSQL the same text runs as an ordinary parameterised query on the session's connection
// (inside its transaction), with the values passed as text.
class KeptStatement {
 public:
  KeptStatement(soci::session& sql, const char* text);
  ~KeptStatement();
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;

  KeptStatement& bind(int index, const std::string& value);
  KeptStatement& bind(int index, const std::optional<std::string>& value);
  KeptStatement& bind(int index, double value);
  KeptStatement& bind(int index, const std::optional<double>& value);
  KeptStatement& bind(int index, long long value);
  KeptStatement& bind(int index, int value) { return bind(index, static_cast<long long>(value)); }

  // Runs to the next row: true while there is one. Constraint and other failures throw.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool isNull(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optText(int column) const;
  double number(int column) const;
  long long whole(int column) const;

 private:
  [[noreturn]] void fail() const;

  struct Postgres;
  std::unique_ptr<Postgres> pg_;  // set only on a PostgreSQL session

  sqlite_api::sqlite3* db_ = nullptr;
  sqlite_api::sqlite3_stmt* stmt_ = nullptr;
  bool* inUse_ = nullptr;  // the kept statement's mark; none for one finalised here
};

// The statements kept for the connections of one Database (called by Database).
void keepStatementsFor(sqlite_api::sqlite3* db);
// Finalises and forgets them, before the connection closes.
void dropStatementsFor(sqlite_api::sqlite3* db);

}  // namespace orvanta::server
