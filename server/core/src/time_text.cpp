#include <orvanta_server/platform/local_time.h>
#include <orvanta_server/time_text.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace orvanta::server {

namespace {

std::int64_t floorSeconds(std::int64_t epochMs) {
  return epochMs / 1000 - (epochMs % 1000 < 0 ? 1 : 0);
}

std::tm localTm(std::int64_t epochMs) {
  return platform::localCalendarTime(static_cast<std::time_t>(floorSeconds(epochMs)));
}

int millisOf(std::int64_t epochMs) {
  const int ms = static_cast<int>(epochMs % 1000);
  return ms < 0 ? ms + 1000 : ms;
}

bool validDate(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

// Epoch seconds of a local wall-clock time (DST resolved by mktime).
std::int64_t localToEpoch(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&tm));
}

// Days since 1970-01-01 of a proleptic Gregorian date (for UTC conversion).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string isoLocal(std::int64_t epochMs) {
  const std::tm tm = localTm(epochMs);
  // The zone's offset is how far the local wall clock reads from UTC (tm_gmtoff is not on
  // every platform).
  const std::int64_t wallSeconds =
      daysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                    static_cast<unsigned>(tm.tm_mday)) *
          86400 +
      tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  const long offset = static_cast<long>(wallSeconds - floorSeconds(epochMs));
  const long absOffset = offset < 0 ? -offset : offset;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                millisOf(epochMs), offset < 0 ? '-' : '+', absOffset / 3600,
                (absOffset % 3600) / 60);
  return buffer;
}

std::string localDay(std::int64_t epochMs) {
  const std::tm tm = localTm(epochMs);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday);
  return buffer;
}

std::string localMonth(std::int64_t epochMs) {
  return localDay(epochMs).substr(0, 7);
}

std::string dayAfter(const std::string& day, int days) {
  constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
  const std::int64_t start = localDayStartMs(day).value_or(0);
  return localDay(start + kDayMs / 2 + static_cast<std::int64_t>(days) * kDayMs);
}

bool isCalendarDay(const std::string& text) {
  static const std::regex kDay(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch m;
  if (!std::regex_match(text, m, kDay)) return false;
  return validDate(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
}

std::optional<std::int64_t> localDayStartMs(const std::string& day) {
  if (!isCalendarDay(day)) return std::nullopt;
  const int year = std::stoi(day.substr(0, 4));
  const int month = std::stoi(day.substr(5, 2));
  const int dayOfMonth = std::stoi(day.substr(8, 2));
  return localToEpoch(year, month, dayOfMonth, 0, 0, 0) * 1000;
}

std::optional<std::int64_t> parseIsoTime(const std::string& text) {
  static const std::regex kTime(
      R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?(Z|[+-]\d{2}:?\d{2})?)");
  std::smatch m;
  if (!std::regex_match(text, m, kTime)) return std::nullopt;
  const int year = std::stoi(m[1]);
  const int month = std::stoi(m[2]);
  const int day = std::stoi(m[3]);
  if (!validDate(year, month, day)) return std::nullopt;
  const int hour = m[4].matched ? std::stoi(m[4]) : 0;
  const int minute = m[5].matched ? std::stoi(m[5]) : 0;
  const int second = m[6].matched ? std::stoi(m[6]) : 0;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  int millis = 0;
  if (m[7].matched) {
    std::string fraction = m[7].str();
    fraction.resize(3, '0');
    millis = std::stoi(fraction.substr(0, 3));
  }
  if (m[4].matched == false && m[8].matched) return std::nullopt;  // a zone needs a time
  std::int64_t seconds = 0;
  if (!m[8].matched) {
    seconds = localToEpoch(year, month, day, hour, minute, second);
  } else {
    const std::string zone = m[8].str();
    std::int64_t offsetSeconds = 0;
    if (zone != "Z") {
      const std::string digits =
          zone.size() == 6 ? zone.substr(1, 2) + zone.substr(4, 2) : zone.substr(1, 4);
      const int oh = std::stoi(digits.substr(0, 2));
      const int om = std::stoi(digits.substr(2, 2));
      if (oh > 23 || om > 59) return std::nullopt;
      offsetSeconds = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
    }
    seconds =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second - offsetSeconds;
  }
  return seconds * 1000 + millis;
}

}  // namespace orvanta::server
