#pragma once

#include <string>

namespace orvanta::test {

// True when ORVANTA_TEST_DATABASE=postgresql: servers under test then run on
// a fresh database of a private PostgreSQL cluster instead of a SQLite file.
bool postgresRequested();

// A fresh, empty database in this test process's private PostgreSQL cluster,
// as a postgresql:// URL (with the cluster's password). The cluster is made
// with initdb in a temporary folder on first use, listens on 127.0.0.1 on a
// free port and its own socket folder, and is stopped (pg_ctl stop -m
// immediate) and removed when the process ends, however it ends: a watchdog
// process waits on a pipe from this one. Throws when the PostgreSQL server
// binaries are missing.
std::string freshPostgresDatabase();

// Runs one statement on a postgresql:// URL; answers the first column of the
// first row ("" when none), or sets error.
struct PgResult {
  std::string value;
  std::string error;
};
PgResult runPostgresSql(const std::string& url, const std::string& statement);

}  // namespace orvanta::test
