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

// Checks that the file at `path` is a database made by this service (SQLite
// header, our application id, intact, a schema version this build knows)
// and brings it to the current schema. Answers false when it is not ours.
bool prepareImport(const std::string& path);

// Replaces the live database's content with the file's, in one transaction
// of the destination: either everything is replaced or nothing is.
void replaceDatabaseFrom(soci::session& live, const std::string& path);

}  // namespace orvanta::server
