#pragma once

#include <soci/soci.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::server::cloud {

// A shop just paired with the cloud service: its id, and the sync key it sends as a bearer
// token. The key exists only here; the cloud keeps its hash.
struct PairedShop {
  std::string id;
  std::string syncKey;
};

// Adds a shop with a new random key (32 bytes, as URL-safe base64 without padding).
// Throws std::invalid_argument for a blank or overlong name.
PairedShop addShop(soci::session& sql, const std::string& name, std::int64_t nowMs);

// The id of the shop whose sync key this is, or none.
std::optional<std::string> shopForKey(soci::session& sql, const std::string& syncKey);

}  // namespace orvanta::server::cloud
