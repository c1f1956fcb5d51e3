/*
 * Converts seconds to local calendar fields through localtime_s, whose Windows form takes the
 * result first.
 */
#include <orvanta_server/platform/local_time.h>

namespace orvanta::server::platform {

std::tm localCalendarTime(std::time_t seconds) {
  std::tm tm{};
  localtime_s(&tm, &seconds);
  return tm;
}

}  // namespace orvanta::server::platform
