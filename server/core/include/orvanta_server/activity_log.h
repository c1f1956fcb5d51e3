#pragma once

#include <orvanta_server/soci_optional.h>
#include <soci/soci.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::server {

struct ActivityEntry {
  std::optional<std::string> actorId;
  std::string actorName;
  std::string action;  // upper case, e.g. "SALE_CREATED"
  std::optional<std::string> terminalId;
  std::optional<std::string> metadata;  // short text
};

// Appends one entry. Call it with the session of the write transaction that
// makes the change, so that the change and its entry commit together.
void appendActivity(soci::session& sql, std::int64_t nowMs, const ActivityEntry& entry);

}  // namespace orvanta::server
