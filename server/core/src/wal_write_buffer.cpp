#include <orvanta_server/wal_write_buffer.h>

#include "file_layer.h"

#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanta::server {

namespace {

using namespace sqlite_api;

// Frames held back past this are written out anyway (a large transaction's spill).
constexpr std::size_t kMostHeld = std::size_t{1} << 20;
// SQLite's own file layer writes at most 128 KiB less one byte in one call.
constexpr std::size_t kMostWritten = 124 * 1024;
constexpr int kFrameHeaderSize = 24;

// The lock of the log's writer, as SQLite numbers its shared-memory locks.
constexpr int kWriterLock = 0;

sqlite3_vfs gBuffered;

// SQLite's file object, followed in the same allocation by the real file's.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
  // The database file's path, also for its log.
  std::string database;
  // Only a log file holds frames back.
  bool log;
  // A connection's database file and its log, paired by the first frame the log writes.
  File* partner;
  // After a commit frame's header every write goes straight out: the commit becomes visible to
  // other connections as soon as its frames are written.
  bool commitTail;
  sqlite3_int64 heldAt;
  std::vector<char> held;
};

// The database file of the connection holding each database's writer lock in this process: the
// connection writing its log's frames.
std::mutex gWritersMutex;
std::map<std::string, File*> gWriters;

void leaveWriters(File* f) {
  std::lock_guard lock(gWritersMutex);
  const auto found = gWriters.find(f->database);
  if (found != gWriters.end() && found->second == f) gWriters.erase(found);
}

// A log holds frames back only once it knows its connection: held frames of a transaction that
// was undone must reach the file before another connection may write over that part of the log.
File* partnerOf(File* log) {
  if (log->partner == nullptr) {
    std::lock_guard lock(gWritersMutex);
    const auto found = gWriters.find(log->database);
    if (found != gWriters.end() && found->second->partner == nullptr) {
      log->partner = found->second;
      found->second->partner = log;
    }
  }
  return log->partner;
}

File* fileOf(sqlite3_file* f) {
  return reinterpret_cast<File*>(f);
}

int writeHeld(File* f) {
  int rc = SQLITE_OK;
  for (std::size_t done = 0; done < f->held.size() && rc == SQLITE_OK; done += kMostWritten) {
    const std::size_t amount = std::min(kMostWritten, f->held.size() - done);
    rc = f->real->pMethods->xWrite(f->real, f->held.data() + done, static_cast<int>(amount),
                                   f->heldAt + static_cast<sqlite3_int64>(done));
  }
  f->held.clear();
  return rc;
}

// Hands a call on once the held frames are written: it reads, flushes or measures the file.
template <auto Method, typename... Args>
int afterHeld(sqlite3_file* file, Args... args) {
  File* f = fileOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return (f->real->pMethods->*Method)(f->real, args...);
}

int xClose(sqlite3_file* file) {
  File* f = fileOf(file);
  int rc = writeHeld(f);
  if (f->partner != nullptr) f->partner->partner = nullptr;
  if (!f->log) leaveWriters(f);
  const int closed = f->real->pMethods->xClose(f->real);
  if (rc == SQLITE_OK) rc = closed;
  f->~File();
  return rc;
}

bool isCommitHeader(const void* data, int amount) {
  if (amount != kFrameHeaderSize) return false;
  unsigned char size[4];
  std::memcpy(size, static_cast<const char*>(data) + 4, sizeof size);
  return (size[0] | size[1] | size[2] | size[3]) != 0;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  File* f = fileOf(file);
  if (!f->log || partnerOf(f) == nullptr) {
    if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xWrite(f->real, data, amount, offset);
  }
  if (amount == kFrameHeaderSize) f->commitTail = isCommitHeader(data, amount);
  const bool appends =
      !f->held.empty() && offset == f->heldAt + static_cast<sqlite3_int64>(f->held.size());
  if (!appends) {
    if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
    f->heldAt = offset;
  }
  const auto* bytes = static_cast<const char*>(data);
  f->held.insert(f->held.end(), bytes, bytes + amount);
  const bool commitPageDone = f->commitTail && amount != kFrameHeaderSize;
  if (commitPageDone || f->held.size() >= kMostHeld) return writeHeld(f);
  return SQLITE_OK;
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  File* f = fileOf(file);
  const bool writerLock = offset == kWriterLock && (flags & SQLITE_SHM_EXCLUSIVE) != 0;
  if (writerLock && (flags & SQLITE_SHM_UNLOCK) != 0) {
    // What an undone transaction spilled goes out while no other connection can write. A
    // commit's frames went out with its commit frame, so a failure here loses nothing kept, and
    // the lock is let go whatever happens: SQLite does not look at the answer.
    if (f->partner != nullptr) writeHeld(f->partner);
    leaveWriters(f);
  }
  const int rc = f->real->pMethods->xShmLock(f->real, offset, n, flags);
  if (writerLock && (flags & SQLITE_SHM_LOCK) != 0 && rc == SQLITE_OK) {
    std::lock_guard lock(gWritersMutex);
    gWriters[f->database] = f;
  }
  return rc;
}

using Methods = sqlite3_io_methods;
constexpr Methods kMethods = [] {
  Methods methods = file_layer::passingOn<File>(xClose);
  methods.xRead = afterHeld<&Methods::xRead, void*, int, sqlite3_int64>;
  methods.xWrite = xWrite;
  methods.xTruncate = afterHeld<&Methods::xTruncate, sqlite3_int64>;
  methods.xSync = afterHeld<&Methods::xSync, int>;
  methods.xFileSize = afterHeld<&Methods::xFileSize, sqlite3_int64*>;
  methods.xFileControl = afterHeld<&Methods::xFileControl, int, void*>;
  methods.xShmLock = xShmLock;
  return methods;
}();

int xOpen(sqlite3_vfs* layer, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (const int rc = file_layer::openWrapped<File>(layer, name, file, flags, outFlags, &kMethods);
      rc != SQLITE_OK) {
    return rc;
  }
  File* f = fileOf(file);
  sqlite3_file* real = f->real;
  if (name != nullptr) {
    f->database = name;
    if ((flags & SQLITE_OPEN_WAL) != 0 && f->database.size() > 4)
      f->database.resize(f->database.size() - 4);
  }
  // Without powersafe overwrite SQLite pads and syncs inside a commit's frames; such a device
  // gets its writes as SQLite makes them.
  f->log = (flags & SQLITE_OPEN_WAL) != 0 &&
           (real->pMethods->xDeviceCharacteristics(real) & SQLITE_IOCAP_POWERSAFE_OVERWRITE) != 0;
  return SQLITE_OK;
}

}  // namespace

void installWalWriteBuffer() {
  static std::once_flag once;
  std::call_once(once, [] {
    file_layer::installOverDefault(gBuffered, "orvanta-buffered-log",
                                   file_layer::wrappedOffset<File>(), xOpen, true);
  });
}

}  // namespace orvanta::server
