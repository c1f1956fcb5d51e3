/*
 * Windows counterpart of the file steps: claim a unique name beside a path, flush a file, and move
 * it over another. Paths go through wideText, and HandleCloser closes each handle on every way
 * out.
 */
#include <orvanta_server/platform/files.h>

#include <random>
#include <stdexcept>

#include "windows_text.h"

namespace orvanta::server::platform {

namespace {

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

std::string randomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  // Both bounds are inclusive and sizeof counts the terminating null: 62 letters give sizeof 63,
  // so indexes run from 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kLetters[pick(generator)];
  return suffix;
}

}  // namespace

std::string createUniqueFile(const std::string& besidePath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = besidePath + ".tmp-" + randomSuffix();
    // CREATE_NEW fails if the name exists, so testing and claiming it are one step. The handle
    // closes on return and leaves an empty file.
    const HandleCloser file{CreateFileW(wideText(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle != INVALID_HANDLE_VALUE) return path;
    // Only a name collision is worth another suffix; a missing directory, for example, would fail
    // each time.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  throw std::runtime_error("could not create a temporary file beside " + besidePath);
}

bool flushToDisk(const std::string& path) {
  // FlushFileBuffers wants a handle with write access.
  const HandleCloser file{CreateFileW(wideText(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  return file.handle != INVALID_HANDLE_VALUE && FlushFileBuffers(file.handle) != 0;
}

// rename() on Windows refuses to replace an existing file.
bool replaceFile(const std::string& from, const std::string& to) {
  // Write-through makes the call return only once the move has reached the disk.
  return MoveFileExW(wideText(from).c_str(), wideText(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace orvanta::server::platform
