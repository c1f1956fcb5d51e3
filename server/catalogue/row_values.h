#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace orvanta::server::rows {

// Typed reads of one column of a SOCI row by position. SQLite reports a column's type from its
// declaration or, for expressions, from the stored value, so these accept any numeric or text
// storage and convert.
bool isNull(const soci::row& row, std::size_t column);
std::string text(const soci::row& row, std::size_t column);
std::optional<std::string> optText(const soci::row& row, std::size_t column);
double number(const soci::row& row, std::size_t column);
std::optional<double> optNumber(const soci::row& row, std::size_t column);
long long whole(const soci::row& row, std::size_t column);
bool flag(const soci::row& row, std::size_t column);

// JSON forms: null for a NULL column.
nlohmann::json textOrNull(const soci::row& row, std::size_t column);
nlohmann::json numberOrNull(const soci::row& row, std::size_t column);

}  // namespace orvanta::server::rows
