#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::catalogue {

// A product with its category and vendor names, as every product answer carries it, or none.
std::optional<nlohmann::json> findProduct(soci::session& sql, const std::string& id);

}  // namespace orvanta::server::catalogue
