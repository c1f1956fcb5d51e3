#include "backup_file.h"

#include <orvanta_server/migrations.h>

#include <soci/sqlite3/soci-sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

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

TempFile::TempFile(const std::string& besidePath) {
  std::string pattern = besidePath + ".tmp-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("could not create a temporary file beside " + besidePath);
  close(fd);
  path_ = pattern;
}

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

bool prepareImport(const std::string& path) {
  if (!hasSqliteHeader(path)) return false;
  try {
    soci::session sql(soci::sqlite3, "db=\"" + path + "\" timeout=10");
    sql << "PRAGMA trusted_schema=OFF";
    int applicationId = 0;
    sql << "PRAGMA application_id", soci::into(applicationId);
    if (applicationId != kApplicationId) return false;
    std::string integrity;
    sql << "PRAGMA integrity_check(1)", soci::into(integrity);
    if (integrity != "ok") return false;
    const int version = appliedSchemaVersion(sql);
    if (version < 1 || version > latestSchemaVersion()) return false;
    sql << "PRAGMA foreign_keys=ON";
    migrate(sql);
    // Same journal settings as the live file, so the copy fits it page for page.
    sql << "PRAGMA journal_mode=DELETE";
    return true;
  } catch (const std::exception& error) {
    std::cerr << "[backup] refused import: " << error.what() << std::endl;
    return false;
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
