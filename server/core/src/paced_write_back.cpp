#include <orvanta_server/paced_write_back.h>

#include "file_layer.h"

#include <soci/sqlite3/soci-sqlite3.h>

#include <mutex>
#include <new>
#include <stdexcept>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvanta::server {

#ifdef __linux__

namespace {

using namespace sqlite_api;

// The pages written between two write-backs.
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

template <auto Method, typename... Args>
auto passOn(sqlite3_file* file, Args... args) {
  return file_layer::passOn<File, Method, Args...>(file, args...);
}

using Methods = sqlite3_io_methods;
const Methods kMethods = {
    3,
    xClose,
    passOn<&Methods::xRead, void*, int, sqlite3_int64>,
    xWrite,
    passOn<&Methods::xTruncate, sqlite3_int64>,
    passOn<&Methods::xSync, int>,
    passOn<&Methods::xFileSize, sqlite3_int64*>,
    passOn<&Methods::xLock, int>,
    passOn<&Methods::xUnlock, int>,
    passOn<&Methods::xCheckReservedLock, int*>,
    passOn<&Methods::xFileControl, int, void*>,
    passOn<&Methods::xSectorSize>,
    passOn<&Methods::xDeviceCharacteristics>,
    passOn<&Methods::xShmMap, int, int, int, void volatile**>,
    passOn<&Methods::xShmLock, int, int, int>,
    passOn<&Methods::xShmBarrier>,
    passOn<&Methods::xShmUnmap, int>,
    passOn<&Methods::xFetch, sqlite3_int64, int, void**>,
    passOn<&Methods::xUnfetch, sqlite3_int64, void*>,
};

int xOpen(sqlite3_vfs* layer, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (const int rc = file_layer::openWrapped<File>(layer, name, file, flags, outFlags);
      rc != SQLITE_OK) {
    return rc;
  }
  File* f = new (file) File{};
  f->base.pMethods = &kMethods;
  f->real = file_layer::wrappedFile<File>(file);
  // Without a descriptor of its own the file is written as before.
  f->descriptor =
      (flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr ? open(name, O_RDONLY | O_CLOEXEC) : -1;
  return SQLITE_OK;
}

}  // namespace

const char* pacedWriteBackLayer() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* wrapped = sqlite3_vfs_find(nullptr);
    if (wrapped == nullptr || wrapped->iVersion < 2) {
      throw std::runtime_error("SQLite has no usable default file layer");
    }
    gPaced = file_layer::layerOver(wrapped, "orvanta-paced-write-back",
                                   file_layer::wrappedOffset<File>(), xOpen);
    if (sqlite3_vfs_register(&gPaced, 0) != SQLITE_OK) {
      throw std::runtime_error("Could not install the paced write-back");
    }
  });
  return gPaced.zName;
}

#else

const char* pacedWriteBackLayer() {
  return nullptr;
}

#endif

}  // namespace orvanta::server
