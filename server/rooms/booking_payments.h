#pragma once

#include <orvanta_server/routes.h>
#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::rooms {

// Money handed over for a stay: an amount above 0 by cash, card or transfer.
struct BookingPayment {
  double amount = 0;
  std::string method;
  std::optional<std::string> transferBank;
};

// The `payment` object of a check-out body: {"amount", "method", "transferBank"}; 400 naming
// the member for anything else.
BookingPayment readBookingPayment(const nlohmann::json& object);

// What has been paid for the reservation so far.
double amountPaid(soci::session& sql, const std::string& reservationId);

// Records the payment in the caller's transaction, in the shift open on the caller's till (409
// while the business requires one and none is open), with its log entry. `takenAt` is "BOOKING"
// or "CHECK_OUT".
void recordBookingPayment(Call& call, soci::session& sql, const std::string& reservationId,
                          const std::string& guestName, const BookingPayment& payment,
                          const std::string& takenAt);

}  // namespace orvanta::server::rooms
