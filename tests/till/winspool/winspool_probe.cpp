// Runs the till's winspool sequence on its own, for tests that drive it under Wine.
//   winspool_probe <queue> [<file with the job's bytes>]
// Prints the outcome text on one line; exits 0 when the spooler took the job, 1 when it did not,
// 2 when the job file cannot be read.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "services/winspool_writer.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::cerr << "usage: winspool_probe <queue> [<job file>]\n";
    return 2;
  }
  std::string bytes = "\x1b@probe\n";
  if (argc > 2) {
    std::ifstream file(std::filesystem::path(argv[2]), std::ios::binary);
    if (!file) {
      std::cerr << "cannot read the job file\n";
      return 2;
    }
    std::ostringstream content;
    content << file.rdbuf();
    bytes = content.str();
  }
  const orvanta::WinspoolResult result = orvanta::writeRawToWinspool(argv[1], bytes);
  std::cout << result.text << std::endl;
  return result.ok ? 0 : 1;
}
