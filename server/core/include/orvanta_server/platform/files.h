#pragma once

#include <string>

// File steps whose calls differ between POSIX and Windows. Paths are UTF-8.

namespace orvanta::server::platform {

// Creates a new, empty file named `besidePath` + ".tmp-" + a unique suffix and answers its path;
// throws std::runtime_error when none can be made.
std::string createUniqueFile(const std::string& besidePath);

// Makes the file's written data reach the disk. Answers false when it could not.
bool flushToDisk(const std::string& path);

// Puts the file `from` in place of `to` in one step, replacing any file there. Answers false when
// it could not; `from` is then left as it was.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace orvanta::server::platform
