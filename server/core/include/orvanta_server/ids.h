#pragma once

#include <string>

namespace orvanta::server {

// A random (version 4) UUID text from the system's secure random source.
std::string newId();

// Whether text has the shape of an id made by newId (any UUID, lower or upper case).
bool looksLikeId(const std::string& text);

}  // namespace orvanta::server
