#pragma once

#include <orvanta_server/routes.h>

#include <optional>

namespace orvanta::server::catalogue {

// Answers the product list straight from the rows as they are read, without building it in
// memory: {"products":[...],"version":N}. With `since` (a catalogue version this server has
// reached) only the products changed after it come, plus "removed" (ids) and "since".
void streamProducts(Call& call, std::optional<long long> since);

}  // namespace orvanta::server::catalogue
