#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvanta::server::attendance {

struct Policy {
  std::string resumptionTime = "08:00";
  std::string checkoutTime = "17:00";
  long long lateGraceMinutes = 0;
};

// Minutes after midnight of an "HH:mm" text from 00:00 to 23:59, or none for anything else.
std::optional<int> minutesOfDay(const std::string& hhmm);

// Lateness and early leaving are judged by the minute shown on the clock: arriving at 08:00:40
// with resumption at 08:00 is on time. `stamp` is a local ISO-8601 stamp ("…T08:05:00.000+01:00").
bool isLateClockIn(const std::string& stamp, const Policy& policy);
// `day` is the record's day (its clock-in's). The checkout is due on that day, or on the next when
// it comes before the resumption (a night shift, 22:00 to 06:00); a clock-out on a later day than
// the one due is never early.
bool isEarlyClockOut(const std::string& day, const std::string& stamp, const Policy& policy);

// Whether a day's resumption plus grace has passed at `stamp` (a stamp of that day): before then
// nobody is absent yet.
bool isPastResumption(const std::string& stamp, const Policy& policy);

// "YYYY-MM" naming a real month, or none.
struct Month {
  int year;
  int month;
};
std::optional<Month> parseMonth(const std::string& text);

// Every day of the month as "YYYY-MM-DD", in order.
std::vector<std::string> daysOfMonth(const Month& month);

}  // namespace orvanta::server::attendance
