#pragma once

#include <optional>
#include <string>

namespace orvanta::server::rooms {

enum class ReservationMove { CheckIn, CheckOut, Cancel };

// The status a reservation moves to, or none when the move is not allowed from `status`:
// BOOKED -> CHECKED_IN -> CHECKED_OUT, and BOOKED -> CANCELLED.
std::optional<std::string> nextStatus(const std::string& status, ReservationMove move);

// The refusal text for a move that nextStatus does not allow.
std::string refusedMoveMessage(const std::string& status, ReservationMove move);

}  // namespace orvanta::server::rooms
