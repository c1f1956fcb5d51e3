#pragma once

#include <string>

namespace orvanta::server {

// A time-ordered (version 7) UUID text: the creation millisecond, a sequence within it, then
// bits from the system's secure random source. Ids made later sort after earlier ones (as text
// too), so new rows append to the end of the indexes on their id.
std::string newId();

// Whether text has the shape of an id made by newId (any UUID, lower or upper case).
bool looksLikeId(const std::string& text);

}  // namespace orvanta::server
