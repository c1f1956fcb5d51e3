#pragma once

#include <orvanta_server/db.h>

#include <string>

namespace orvanta::server {

// A temporary file beside the database, removed (with its -wal/-shm
// companions) when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& besidePath);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies the live database into `path` through SQLite's online backup API: a
// consistent snapshot, also while other requests write.
void exportDatabaseTo(soci::session& live, const std::string& path);

// Checks that the file at `path` is a database made by this service and fit
// to replace the live one: SQLite header, our application id, a schema
// version this build knows, brought to the current schema and then exactly
// that schema (no table, index or trigger more or less), intact, no dangling
// references, values of the type their column holds. Answers why it is
// refused, or "" when it may be imported.
std::string checkImport(const std::string& path);

// Writes a copy of the live database to `path` (replacing any earlier copy
// only once the new one is complete).
void keepCopyOf(soci::session& live, const std::string& path);

// Replaces the live database's content with the file's, in one transaction
// of the destination: either everything is replaced or nothing is.
void replaceDatabaseFrom(soci::session& live, const std::string& path);

}  // namespace orvanta::server
