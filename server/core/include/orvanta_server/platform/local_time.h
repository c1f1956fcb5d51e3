#pragma once

#include <ctime>

namespace orvanta::server::platform {

// The calendar time of an instant in the zone the machine is set to (thread-safe).
std::tm localCalendarTime(std::time_t seconds);

}  // namespace orvanta::server::platform
