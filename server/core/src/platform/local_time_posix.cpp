/*
 * Converts seconds to local calendar fields through localtime_r, which uses no shared result
 * buffer.
 */
#include <orvanta_server/platform/local_time.h>

namespace orvanta::server::platform {

std::tm localCalendarTime(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

}  // namespace orvanta::server::platform
