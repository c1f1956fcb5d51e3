#pragma once

// Pieces shared by the server's SQLite file layers. Each wraps the file layer that was the
// default when it was made: a layer's file object (its own struct, starting with SQLite's
// `sqlite3_file` and then the wrapped file's pointer) is followed in the same allocation by the
// wrapped layer's file object, and the wrapped layer itself is kept in the layer's `pAppData`.

#include <soci/sqlite3/soci-sqlite3.h>

#include <cstddef>
#include <new>

namespace orvanta::server::file_layer {

using sqlite_api::sqlite3_file;
using sqlite_api::sqlite3_vfs;

// Where the wrapped file's object starts after a layer's own File.
template <typename File>
constexpr std::size_t wrappedOffset() {
  return (sizeof(File) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
         alignof(std::max_align_t);
}

template <typename File>
sqlite3_file* wrappedFile(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + wrappedOffset<File>());
}

// Hands a file call on to the wrapped file unchanged.
template <typename File, auto Method, typename... Args>
auto passOn(sqlite3_file* file, Args... args) {
  sqlite3_file* real = reinterpret_cast<File*>(file)->real;
  return (real->pMethods->*Method)(real, args...);
}

// A file's calls that hand every call but closing on to the wrapped file; a layer replaces the
// ones it changes.
template <typename File>
constexpr sqlite_api::sqlite3_io_methods passingOn(int (*close)(sqlite3_file*)) {
  using Methods = sqlite_api::sqlite3_io_methods;
  using sqlite_api::sqlite3_int64;
  return {
      3,
      close,
      passOn<File, &Methods::xRead, void*, int, sqlite3_int64>,
      passOn<File, &Methods::xWrite, const void*, int, sqlite3_int64>,
      passOn<File, &Methods::xTruncate, sqlite3_int64>,
      passOn<File, &Methods::xSync, int>,
      passOn<File, &Methods::xFileSize, sqlite3_int64*>,
      passOn<File, &Methods::xLock, int>,
      passOn<File, &Methods::xUnlock, int>,
      passOn<File, &Methods::xCheckReservedLock, int*>,
      passOn<File, &Methods::xFileControl, int, void*>,
      passOn<File, &Methods::xSectorSize>,
      passOn<File, &Methods::xDeviceCharacteristics>,
      passOn<File, &Methods::xShmMap, int, int, int, void volatile**>,
      passOn<File, &Methods::xShmLock, int, int, int>,
      passOn<File, &Methods::xShmBarrier>,
      passOn<File, &Methods::xShmUnmap, int>,
      passOn<File, &Methods::xFetch, sqlite3_int64, int, void**>,
      passOn<File, &Methods::xUnfetch, sqlite3_int64, void*>,
  };
}

// Makes `layer` a layer named `name` over the process's default one, whose own files are `File`
// objects opened by `open`, every other call going to the default layer, and registers it (as
// the new default if `makeDefault`). Throws if SQLite has no usable default layer or refuses it.
void installOverDefault(sqlite3_vfs& layer, const char* name, std::size_t ownFileSize,
                        int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*),
                        bool makeDefault);

// Opens `name` through the wrapped layer into the space after the layer's own File, then makes
// that File (its other members as their defaults) with `methods` as its calls. Fails (and leaves
// nothing open) unless the wrapped file offers the calls of version 3.
template <typename File>
int openWrapped(sqlite3_vfs* layer, const char* name, sqlite3_file* file, int flags, int* outFlags,
                const sqlite_api::sqlite3_io_methods* methods) {
  auto* wrapped = static_cast<sqlite3_vfs*>(layer->pAppData);
  sqlite3_file* real = wrappedFile<File>(file);
  file->pMethods = nullptr;
  real->pMethods = nullptr;
  int rc = wrapped->xOpen(wrapped, name, real, flags, outFlags);
  if (rc == SQLITE_OK && (real->pMethods == nullptr || real->pMethods->iVersion < 3)) {
    rc = SQLITE_CANTOPEN;
  }
  if (rc != SQLITE_OK) {
    if (real->pMethods != nullptr) real->pMethods->xClose(real);
    return rc;
  }
  File* own = new (file) File{};
  own->base.pMethods = methods;
  own->real = real;
  return SQLITE_OK;
}

}  // namespace orvanta::server::file_layer
