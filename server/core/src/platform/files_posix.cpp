/*
 * Creates, syncs and renames files through POSIX calls, so that a temporary file written beside a
 * target can be flushed and then renamed over it.
 */
#include <orvanta_server/platform/files.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace orvanta::server::platform {

std::string createUniqueFile(const std::string& besidePath) {
  std::string pattern = besidePath + ".tmp-XXXXXX";
  // mkstemp creates the file and overwrites the six X's in place, so pattern then holds the real
  // name.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("could not create a temporary file beside " + besidePath);
  close(fd);
  return pattern;
}

bool flushToDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace orvanta::server::platform
