/*
 * Decides which status a reservation may move to and words the refusal when it may not. Both
 * functions depend only on their arguments, so the caller stores the new status.
 */
#include "reservation_rules.h"

namespace orvanta::server::rooms {

std::optional<std::string> nextStatus(const std::string& status, ReservationMove move) {
  switch (move) {
    case ReservationMove::CheckIn:
      if (status == "BOOKED") return "CHECKED_IN";
      break;
    case ReservationMove::CheckOut:
      if (status == "CHECKED_IN") return "CHECKED_OUT";
      break;
    case ReservationMove::Cancel:
      if (status == "BOOKED") return "CANCELLED";
      break;
  }
  // Repeated moves and unknown statuses end here too: checking in a CHECKED_IN booking gives none.
  return std::nullopt;
}

std::string refusedMoveMessage(const std::string& status, ReservationMove move) {
  // Kept for a status not listed below.
  std::string state = "in that state";
  if (status == "CHECKED_IN") state = "already checked in";
  if (status == "CHECKED_OUT") state = "already checked out";
  if (status == "CANCELLED") state = "cancelled";
  // Fits only a refused check-out, since nextStatus allows the other moves from BOOKED.
  if (status == "BOOKED") state = "not checked in yet";
  switch (move) {
    case ReservationMove::CheckIn:
      return "This booking can't be checked in: it is " + state + ".";
    case ReservationMove::CheckOut:
      return "This booking can't be checked out: it is " + state + ".";
    case ReservationMove::Cancel:
      return "This booking can't be cancelled: it is " + state + ".";
  }
  return "This booking can't be changed.";
}

}  // namespace orvanta::server::rooms
