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
//
// The log is a hash chain: entry n stores its number and the SHA-256 of
// entry n-1's hash and its own fields, so an entry changed, removed or
// slipped in anywhere but at the end breaks every link after it.
void appendActivity(soci::session& sql, std::int64_t nowMs, const ActivityEntry& entry);

// Links entries written before the log was chained (in time order) onto the
// end of the chain. Only the schema step that adds the chain calls it.
void sealActivityLog(soci::session& sql);

struct BrokenLink {
  long long number = 0;  // the entry's place in the chain, from 1
  std::string id;
  std::string problem;
};
struct LogCheck {
  std::size_t entries = 0;  // entries verified before any break
  std::optional<BrokenLink> firstBroken;
};

// Walks the chain from the first entry and reports the first broken link.
LogCheck verifyActivityLog(soci::session& sql);

}  // namespace orvanta::server
