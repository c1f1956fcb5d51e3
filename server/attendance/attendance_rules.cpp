#include "attendance_rules.h"

#include <orvanta_server/time_text.h>

#include <cstdio>
#include <regex>

namespace orvanta::server::attendance {

std::optional<int> minutesOfDay(const std::string& hhmm) {
  static const std::regex kTime(R"(([0-9]{2}):([0-9]{2}))");
  std::smatch m;
  if (!std::regex_match(hhmm, m, kTime)) return std::nullopt;
  const int hours = std::stoi(m[1]);
  const int minutes = std::stoi(m[2]);
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

namespace {
int stampMinutes(const std::string& stamp) {
  return stamp.size() >= 16 ? minutesOfDay(stamp.substr(11, 5)).value_or(0) : 0;
}
}  // namespace

bool isLateClockIn(const std::string& stamp, const Policy& policy) {
  const int due = minutesOfDay(policy.resumptionTime).value_or(8 * 60);
  return stampMinutes(stamp) > due + policy.lateGraceMinutes;
}

bool isEarlyClockOut(const std::string& day, const std::string& stamp, const Policy& policy) {
  const int due = minutesOfDay(policy.checkoutTime).value_or(17 * 60);
  const int resumption = minutesOfDay(policy.resumptionTime).value_or(8 * 60);
  std::string dueDay = day;
  if (due < resumption) {
    // The day after: noon of this day plus a day is safely inside the next, DST or not.
    if (const auto start = localDayStartMs(day)) dueDay = localDay(*start + 36LL * 3600 * 1000);
  }
  const std::string stampDay = stamp.substr(0, 10);
  if (stampDay != dueDay) return stampDay < dueDay;
  return stampMinutes(stamp) < due;
}

bool isPastResumption(const std::string& stamp, const Policy& policy) {
  const int due = minutesOfDay(policy.resumptionTime).value_or(8 * 60);
  return stampMinutes(stamp) > due + policy.lateGraceMinutes;
}

std::optional<Month> parseMonth(const std::string& text) {
  static const std::regex kMonth(R"(([0-9]{4})-([0-9]{2}))");
  std::smatch m;
  if (!std::regex_match(text, m, kMonth)) return std::nullopt;
  const int year = std::stoi(m[1]);
  const int month = std::stoi(m[2]);
  if (year < 1 || month < 1 || month > 12) return std::nullopt;
  return Month{year, month};
}

std::vector<std::string> daysOfMonth(const Month& month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = month.year;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int count = month.month == 2 && leap ? 29 : kDays[month.month - 1];
  std::vector<std::string> days;
  for (int d = 1; d <= count; ++d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, month.month, d);
    days.emplace_back(buffer);
  }
  return days;
}

}  // namespace orvanta::server::attendance
