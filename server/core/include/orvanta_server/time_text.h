#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::server {

// "2025-03-07T14:05:00.000+01:00": local time of the server with milliseconds and offset.
std::string isoLocal(std::int64_t epochMs);

// "2025-03-07": the server's local calendar day of an instant.
std::string localDay(std::int64_t epochMs);

// "2025-03": the local month of an instant.
std::string localMonth(std::int64_t epochMs);

// Epoch milliseconds of local midnight starting the day "YYYY-MM-DD", or none
// when the text is not a real calendar day in that form.
std::optional<std::int64_t> localDayStartMs(const std::string& day);

// The local day `days` after "YYYY-MM-DD" (before it when negative). Counted from noon, so a
// daylight-saving hour never lands on the wrong date.
std::string dayAfter(const std::string& day, int days);

// Whether text is "YYYY-MM-DD" naming a real calendar day.
bool isCalendarDay(const std::string& text);

// Parses an ISO-8601 date or date-time ("2025-06-30", "2025-06-30T10:00",
// "2025-06-30T10:00:00.000Z", "...+01:00"); times without a zone are local.
// Answers epoch milliseconds, or none when the text is not such a time.
std::optional<std::int64_t> parseIsoTime(const std::string& text);

}  // namespace orvanta::server
