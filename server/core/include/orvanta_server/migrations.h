#pragma once

#include <soci/soci.h>

#include <string>
#include <vector>

namespace orvanta::server {

// One numbered schema step. Statements run one by one in a single transaction.
struct Migration {
  int version;
  std::string name;
  std::vector<std::string> statements;
};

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
