#pragma once

#include <soci/soci.h>

#include <optional>
#include <string>

namespace orvanta::server::sales {

// The open shift of a terminal, or none (also without a terminal id).
std::optional<std::string> openShiftOf(soci::session& sql,
                                       const std::optional<std::string>& terminal);

// The shift a sale or refund on this terminal belongs to: its open shift, or none. While the
// business requires an open shift to sell, none is a 409.
std::optional<std::string> shiftForTakings(soci::session& sql,
                                           const std::optional<std::string>& terminal);

}  // namespace orvanta::server::sales
