#include <orvanta_server/clock.h>
#include <orvanta_server/time_text.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace orvanta::server {

namespace {
std::int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

// ORVANTA_NOW is a seam for tests: only a build made with its tests reads it, so a shipped server
// always keeps the system's time.
Clock::Clock() {
  const char* start = std::getenv("ORVANTA_NOW");
  if (start == nullptr || *start == '\0') return;
#ifdef ORVANTA_TEST_CLOCK
  if (const auto ms = parseIsoTime(start)) {
    offsetMs_ = *ms - systemNowMs();
    // A shifted clock changes sales days and attendance; never let it pass unnoticed.
    std::cerr << "warning: ORVANTA_NOW is set; the clock starts at " << start
              << " instead of the system time" << std::endl;
  } else {
    std::cerr << "ORVANTA_NOW is not an ISO-8601 time; using the system clock" << std::endl;
  }
#else
  std::cerr << "ORVANTA_NOW is ignored: only a test build moves its clock" << std::endl;
#endif
}

std::int64_t Clock::nowMs() const {
  return systemNowMs() + offsetMs_.load();
}

}  // namespace orvanta::server
