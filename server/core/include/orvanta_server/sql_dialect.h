#pragma once

#include <soci/soci.h>

#include <string>

namespace orvanta::server {

// The two storage engines the server runs on: a SQLite file for a shop's own
// machine, PostgreSQL for a shared service. Routes write portable SQL; what
// differs between the engines lives here, in db.cpp and in the migrations.
enum class Engine { SQLite, PostgreSQL };

// Where DATABASE_URL points.
struct DatabaseTarget {
  Engine engine = Engine::SQLite;
  // SQLite: the file's path.
  std::string path;
  // PostgreSQL: a libpq connection string made of quoted key='value' pairs.
  std::string connect;
  // For messages: the URL without its password.
  std::string display;
};

// "file:/path/to.db" (or a plain path) selects SQLite;
// "postgresql://user:password@host:port/dbname?sslmode=..." (or "postgres://")
// selects PostgreSQL. Parts are percent-decoded and each becomes one quoted
// libpq value, so nothing in the URL can add options it does not name; only
// a few query options are accepted. Throws std::invalid_argument with a
// message that never contains the password.
DatabaseTarget parseDatabaseUrl(const std::string& url);

// The engine of an open session.
Engine engineOf(soci::session& sql);

// A column to break ties in the order rows were written: SQLite's rowid;
// on PostgreSQL the row's place in the table (ctid), which follows insertion
// for a table that is only appended to.
const char* insertionOrder(soci::session& sql);

}  // namespace orvanta::server
