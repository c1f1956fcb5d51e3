#pragma once

#include "db_peek.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvanta::test {

// Runs a shell command and answers its standard output (empty when it could not run).
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline bool toolAvailable(const std::string& tool) {
  return !commandOutput("command -v " + tool + " 2>/dev/null").empty();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of a PDF as pdftotext extracts it (UTF-8).
inline std::string pdfText(const std::string& folder, const std::string& pdf) {
  const std::string path = folder + "/text-check.pdf";
  writeFile(path, pdf);
  return commandOutput("pdftotext -enc UTF-8 '" + path + "' - 2>/dev/null");
}

// Milliseconds since the epoch of a local wall-clock time "YYYY-MM-DD HH:MM:SS".
inline long long localTimeMs(const std::string& text) {
  std::tm parts{};
  if (strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts) == nullptr) {
    throw std::invalid_argument("not a local time: " + text);
  }
  parts.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&parts)) * 1000;
}

// Direct SQL beside the running server, on whichever database it uses: for placing records at
// other times and for checks no route exposes.
using Sql = DbPeek;

}  // namespace orvanta::test
