#include <orvanta_server/paced_write_back.h>

#include "file_layer.h"

#include <soci/sqlite3/soci-sqlite3.h>

#include <mutex>
#include <stdexcept>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvanta::server {

#ifdef __linux__

namespace {

using namespace sqlite_api;

// How much the copy writes between two write-backs.
constexpr long kPiece = 256 * 1024;

sqlite3_vfs gPaced;

struct File {
  sqlite3_file base;
  sqlite3_file* real;
  // A descriptor of a database file of our own, to start its write-back; -1 for other files.
  int descriptor;
  long unwritten;
};

File* fileOf(sqlite3_file* file) {
  return reinterpret_cast<File*>(file);
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  File* f = fileOf(file);
  const int rc = f->real->pMethods->xWrite(f->real, data, amount, offset);
  if (rc != SQLITE_OK || f->descriptor < 0) return rc;
  f->unwritten += amount;
  if (f->unwritten >= kPiece) {
    f->unwritten = 0;
    // Only paces the writes: a failure leaves the pages to the flush that ends the copy.
    sync_file_range(
        f->descriptor, 0, 0,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  return rc;
}

int xClose(sqlite3_file* file) {
  File* f = fileOf(file);
  if (f->descriptor >= 0) close(f->descriptor);
  const int rc = f->real->pMethods->xClose(f->real);
  f->~File();
  return rc;
}

using Methods = sqlite3_io_methods;
constexpr Methods kMethods = [] {
  Methods methods = file_layer::passingOn<File>(xClose);
  methods.xWrite = xWrite;
  return methods;
}();

int xOpen(sqlite3_vfs* layer, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (const int rc = file_layer::openWrapped<File>(layer, name, file, flags, outFlags, &kMethods);
      rc != SQLITE_OK) {
    return rc;
  }
  File* f = fileOf(file);
  // Without a descriptor of its own the file is written as before.
  f->descriptor =
      (flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr ? open(name, O_RDONLY | O_CLOEXEC) : -1;
  return SQLITE_OK;
}

}  // namespace

const char* pacedWriteBackLayer() {
  static std::once_flag once;
  std::call_once(once, [] {
    file_layer::installOverDefault(gPaced, "orvanta-paced-write-back",
                                   file_layer::wrappedOffset<File>(), xOpen, false);
  });
  return gPaced.zName;
}

#else

const char* pacedWriteBackLayer() {
  return nullptr;
}

#endif

}  // namespace orvanta::server
