/*
 * Fills in a SQLite VFS table that sits in front of the default one: opening a file goes to the
 * caller's function, while the other calls are forwarded through one template to the wrapped
 * table.
 */
#include "file_layer.h"

#include <stdexcept>
#include <string>

namespace orvanta::server::file_layer {

namespace {

using namespace sqlite_api;

template <auto Method, typename... Args>
auto passOnVfs(sqlite3_vfs* layer, Args... args) {
  // The wrapped function must get its own table as first argument, since it may read its own
  // `pAppData` from it.
  auto* wrapped = static_cast<sqlite3_vfs*>(layer->pAppData);
  return (wrapped->*Method)(wrapped, args...);
}

}  // namespace

void installOverDefault(sqlite3_vfs& layer, const char* name, std::size_t ownFileSize,
                        int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*),
                        bool makeDefault) {
  sqlite3_vfs* wrapped = sqlite3_vfs_find(nullptr);
  // Version 2 is the one that adds `xCurrentTimeInt64`, which is forwarded below.
  if (wrapped == nullptr || wrapped->iVersion < 2) {
    throw std::runtime_error("SQLite has no usable default file layer");
  }
  using Vfs = sqlite3_vfs;
  layer = sqlite3_vfs{};
  layer.iVersion = 2;
  // SQLite allocates this many bytes per open file, so `ownFileSize` must be the padded
  // `wrappedOffset`, not a bare `sizeof`.
  layer.szOsFile = static_cast<int>(ownFileSize) + wrapped->szOsFile;
  layer.mxPathname = wrapped->mxPathname;
  layer.zName = name;
  layer.pAppData = wrapped;
  layer.xOpen = open;
  layer.xDelete = passOnVfs<&Vfs::xDelete, const char*, int>;
  layer.xAccess = passOnVfs<&Vfs::xAccess, const char*, int, int*>;
  layer.xFullPathname = passOnVfs<&Vfs::xFullPathname, const char*, int, char*>;
  layer.xDlOpen = passOnVfs<&Vfs::xDlOpen, const char*>;
  layer.xDlError = passOnVfs<&Vfs::xDlError, int, char*>;
  layer.xDlSym = passOnVfs<&Vfs::xDlSym, void*, const char*>;
  layer.xDlClose = passOnVfs<&Vfs::xDlClose, void*>;
  layer.xRandomness = passOnVfs<&Vfs::xRandomness, int, char*>;
  layer.xSleep = passOnVfs<&Vfs::xSleep, int>;
  layer.xCurrentTime = passOnVfs<&Vfs::xCurrentTime, double*>;
  layer.xGetLastError = passOnVfs<&Vfs::xGetLastError, int, char*>;
  layer.xCurrentTimeInt64 = passOnVfs<&Vfs::xCurrentTimeInt64, sqlite3_int64*>;
  // SQLite keeps the pointers, so `layer` and `name` must outlive the registration.
  if (sqlite3_vfs_register(&layer, makeDefault ? 1 : 0) != SQLITE_OK) {
    throw std::runtime_error(std::string("Could not install the file layer ") + name);
  }
}

}  // namespace orvanta::server::file_layer
