#include "backup_file.h"

#include <orvanta_server/activity_log.h>
#include <orvanta_server/migrations.h>
#include <orvanta_server/platform/files.h>

#include <soci/sqlite3/soci-sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvanta::server {

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // plus its NUL: 16 bytes

// Runs a backup from source to destination to the end.
void copyAll(sqlite_api::sqlite3* destination, sqlite_api::sqlite3* source) {
  sqlite_api::sqlite3_backup* backup =
      sqlite_api::sqlite3_backup_init(destination, "main", source, "main");
  if (backup == nullptr) {
    throw std::runtime_error(std::string("backup could not start: ") +
                             sqlite_api::sqlite3_errmsg(destination));
  }
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < 200; ++attempt) {
    rc = sqlite_api::sqlite3_backup_step(backup, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite_api::sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    throw std::runtime_error(std::string("backup failed: ") + sqlite_api::sqlite3_errstr(rc));
  }
}

struct Handle {
  sqlite_api::sqlite3* db = nullptr;
  ~Handle() {
    if (db != nullptr) sqlite_api::sqlite3_close(db);
  }
};

bool hasSqliteHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[16] = {};
  if (!in.read(header, sizeof header)) return false;
  return std::memcmp(header, kSqliteHeader, sizeof header) == 0;
}

}  // namespace

TempFile::TempFile(const std::string& besidePath) : path_(platform::createUniqueFile(besidePath)) {}

TempFile::~TempFile() {
  std::remove(path_.c_str());
  std::remove((path_ + "-wal").c_str());
  std::remove((path_ + "-shm").c_str());
  std::remove((path_ + "-journal").c_str());
}

void exportDatabaseTo(soci::session& live, const std::string& path) {
  Handle out;
  if (sqlite_api::sqlite3_open(path.c_str(), &out.db) != SQLITE_OK) {
    throw std::runtime_error("could not open the export file");
  }
  copyAll(out.db, rawHandle(live));
  // One self-contained file: no -wal companion needed to read it.
  sqlite_api::sqlite3_exec(out.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

namespace {

using SchemaRows = std::vector<std::string>;

// Every table, column, index and trigger, as SQLite records them.
SchemaRows schemaOf(soci::session& sql) {
  SchemaRows rows;
  soci::rowset<soci::row> entries =
      (sql.prepare << "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master "
                      "ORDER BY type, name");
  for (const soci::row& entry : entries) {
    rows.push_back(entry.get<std::string>(0) + "|" + entry.get<std::string>(1) + "|" +
                   entry.get<std::string>(2) + "|" + entry.get<std::string>(3));
  }
  soci::rowset<int> versions = (sql.prepare << "SELECT version FROM schema_migrations ORDER BY 1");
  for (int version : versions) rows.push_back("migration|" + std::to_string(version));
  return rows;
}

const SchemaRows& currentSchema() {
  static const SchemaRows schema = [] {
    soci::session fresh(soci::sqlite3, "db=:memory:");
    migrate(fresh);
    return schemaOf(fresh);
  }();
  return schema;
}

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Values the server reads back with a fixed type: numbers in number columns
// (finite ones), text in text columns. Names come from the checked schema.
std::string firstMistypedTable(soci::session& sql) {
  std::vector<std::string> tables;
  soci::rowset<std::string> names =
      (sql.prepare << "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                      "'sqlite_%' ORDER BY name");
  for (const std::string& name : names) tables.push_back(name);
  for (const std::string& table : tables) {
    std::string condition;
    soci::rowset<soci::row> columns = (sql.prepare << "PRAGMA table_info(" + quoted(table) + ")");
    for (const soci::row& column : columns) {
      const std::string name = quoted(column.get<std::string>(1));
      const std::string type = column.get<std::string>(2);
      std::string bad;
      if (type.find("INT") != std::string::npos || type.find("DOUBLE") != std::string::npos) {
        bad =
            "typeof(" + name + ") NOT IN ('integer', 'real', 'null') OR abs(" + name + ") > 1e300";
      } else if (type.find("TEXT") != std::string::npos) {
        bad = "typeof(" + name + ") NOT IN ('text', 'null')";
      }
      if (bad.empty()) continue;
      condition += (condition.empty() ? "(" : " OR (") + bad + ")";
    }
    if (condition.empty()) continue;
    int count = 0;
    sql << "SELECT COUNT(*) FROM " + quoted(table) + " WHERE " + condition, soci::into(count);
    if (count > 0) return table;
  }
  return {};
}

}  // namespace

std::string checkImport(const std::string& path) {
  if (!hasSqliteHeader(path)) return "no SQLite header";
  try {
    soci::session sql(soci::sqlite3, "db=\"" + path + "\" timeout=10");
    // Nothing in the file may run code of its own while it is checked.
    sql << "PRAGMA trusted_schema=OFF";
    int applicationId = 0;
    sql << "PRAGMA application_id", soci::into(applicationId);
    if (applicationId != kApplicationId) return "another program's database";
    std::string integrity;
    sql << "PRAGMA integrity_check(1)", soci::into(integrity);
    if (integrity != "ok") return "damaged: " + integrity;
    const int version = appliedSchemaVersion(sql);
    if (version < 1 || version > latestSchemaVersion()) {
      return "schema version " + std::to_string(version);
    }
    sql << "PRAGMA foreign_keys=ON";
    migrate(sql);
    if (schemaOf(sql) != currentSchema()) return "tables, indexes or triggers differ";
    sql << "PRAGMA integrity_check(1)", soci::into(integrity);
    if (integrity != "ok") return "damaged after migration: " + integrity;
    soci::rowset<soci::row> broken = (sql.prepare << "PRAGMA foreign_key_check");
    if (broken.begin() != broken.end()) return "rows that point at missing rows";
    if (const std::string table = firstMistypedTable(sql); !table.empty()) {
      return "values of the wrong type in " + table;
    }
    if (const LogCheck log = verifyActivityLog(sql); log.firstBroken) {
      return "activity log broken at entry " + std::to_string(log.firstBroken->number) + ": " +
             log.firstBroken->problem;
    }
    // Same journal settings as the live file, so the copy fits it page for page.
    sql << "PRAGMA journal_mode=DELETE";
    return {};
  } catch (const std::exception& error) {
    return error.what();
  }
}

void keepCopyOf(soci::session& live, const std::string& path) {
  const std::string partial = path + ".partial";
  std::remove(partial.c_str());
  {
    Handle out;
    if (sqlite_api::sqlite3_open(partial.c_str(), &out.db) != SQLITE_OK) {
      throw std::runtime_error("could not create " + partial);
    }
    copyAll(out.db, rawHandle(live));
    sqlite_api::sqlite3_exec(out.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  }
  // The copy is on disk before it takes the old one's name.
  if (!platform::flushToDisk(partial) || !platform::replaceFile(partial, path)) {
    std::remove(partial.c_str());
    throw std::runtime_error("could not keep the replaced database as " + path);
  }
}

void replaceDatabaseFrom(soci::session& live, const std::string& path) {
  Handle in;
  if (sqlite_api::sqlite3_open_v2(path.c_str(), &in.db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("could not open the import file");
  }
  copyAll(rawHandle(live), in.db);
}

}  // namespace orvanta::server
