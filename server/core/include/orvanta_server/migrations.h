#pragma once

#include <orvanta_server/sql_dialect.h>
#include <soci/soci.h>

#include <string>
#include <vector>

namespace orvanta::server {

// On PostgreSQL, the statements that stand in for one SQLite statement of a
// migration (triggers, mostly): the one whose text begins with `replaces`.
struct PostgresForm {
  std::string replaces;
  std::vector<std::string> statements;
};

// One numbered schema step. Statements run one by one in a single transaction.
// The statements are written for SQLite and kept portable; where PostgreSQL
// needs other text, `postgres` gives it beside them.
struct Migration {
  int version;
  std::string name;
  std::vector<std::string> statements;
  std::vector<PostgresForm> postgres = {};
};

// The statements of a migration as the engine runs them. Throws when a
// PostgreSQL form matches no statement or more than one.
std::vector<std::string> statementsFor(const Migration& migration, Engine engine);

// Every migration of this build, in order. Add new ones at the end of
// migrations.cpp; never edit one that has shipped.
const std::vector<Migration>& allMigrations();

// The highest version this build knows.
int latestSchemaVersion();

// Written into the SQLite header (PRAGMA application_id) so that a backup
// can be recognised as ours.
inline constexpr int kApplicationId = 0x4F52564E;  // "ORVN"

// Applies every migration not yet recorded in schema_migrations, each in its
// own transaction. Safe to run again. Answers how many were applied.
int migrate(soci::session& sql);

// The highest applied version, 0 for an empty database.
int appliedSchemaVersion(soci::session& sql);

}  // namespace orvanta::server
