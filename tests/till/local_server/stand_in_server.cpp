// A stand-in for the backend service, started by the supervisor under test.
// It records how it was called (arguments, environment, pid) in its working
// folder, prints bytes that are not valid text, and in service mode answers
// /health until a "stop" file appears in its working folder or 20 s pass.
#include <httplib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

void recordCall(const std::string& file, int argc, char** argv) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "argc=" << argc - 1 << '\n';
  for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << '\n';
  out << "PORT=" << envOr("PORT", "<unset>") << '\n';
  out << "DATABASE_URL=" << envOr("DATABASE_URL", "<unset>") << '\n';
  out << "JWT_SECRET=" << envOr("JWT_SECRET", "<unset>") << '\n';
  out << "pid=" << ::getpid() << '\n';
}

void writeRaw(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::string_view_literals;

  if (argc == 3 && argv[1] == "migrate"sv && argv[2] == "deploy"sv) {
    recordCall("migrate-call.txt", argc, argv);
    if (!std::filesystem::exists("migrate-silent")) {
      writeRaw(1, "applied 3 migrations \xff\xfe end"sv);
      writeRaw(2, "warning: \x80\x81 odd bytes"sv);
    }
    return 0;
  }
  if (argc != 1) return 2;

  recordCall("start-call.txt", argc, argv);
  writeRaw(1, "service out \xff\x00\xfe\n"sv);
  writeRaw(2, "service err \xc3\x28\n"sv);

  httplib::Server server;
  server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content("{}", "application/json");
  });
  std::atomic<bool> done{false};
  std::thread watchdog([&server, &done] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline &&
           !std::filesystem::exists("stop")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.stop();
  });
  const int port = std::atoi(envOr("PORT", "0").c_str());
  const bool listened = server.listen("127.0.0.1", port);
  done = true;
  watchdog.join();
  return listened ? 0 : 1;
}
