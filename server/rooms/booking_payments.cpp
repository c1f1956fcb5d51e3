#include "booking_payments.h"

#include "shift_link.h"

#include <orvanta/numbers.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::rooms {

BookingPayment readBookingPayment(const nlohmann::json& object) {
  const JsonBody body(object);
  BookingPayment payment;
  const auto amount = body.optionalNumber("amount");
  if (!amount || orvanta::round2(*amount) <= 0)
    throw badRequest("Payment amount must be more than 0.");
  payment.amount = orvanta::round2(*amount);
  const auto method = body.optionalEnum("method", {"CASH", "CARD", "TRANSFER"});
  if (!method) throw badRequest("Payment method must be one of CASH, CARD, TRANSFER.");
  payment.method = *method;
  if (payment.method == "TRANSFER") payment.transferBank = body.optionalTrimmedText("transferBank");
  return payment;
}

double amountPaid(soci::session& sql, const std::string& reservationId) {
  KeptStatement q(sql, "SELECT SUM(amount) FROM booking_payments WHERE reservation_id = ?");
  if (!q.bind(1, reservationId).step() || q.isNull(0)) return 0;
  return orvanta::round2(q.number(0));
}

void recordBookingPayment(Call& call, soci::session& sql, const std::string& reservationId,
                          const std::string& guestName, const BookingPayment& payment,
                          const std::string& takenAt) {
  const std::optional<std::string> terminal = call.terminalId();
  const std::optional<std::string> shift = sales::shiftForTakings(sql, terminal);
  const std::string id = newId();
  const long long createdMs = call.nowMs();
  const std::string createdAt = isoLocal(createdMs);
  const std::string day = localDay(createdMs);
  const CurrentUser& user = call.user();
  sql << "INSERT INTO booking_payments (id, reservation_id, amount, method, transfer_bank, "
         "taken_at, user_id, user_name, terminal_id, shift_id, created_at, created_ms, local_day) "
         "VALUES (:id, :r, :a, :m, :b, :t, :uid, :un, :term, :s, :ca, :cm, :d)",
      soci::use(id), soci::use(reservationId), soci::use(payment.amount), soci::use(payment.method),
      soci::use(payment.transferBank), soci::use(takenAt), soci::use(user.id), soci::use(user.name),
      soci::use(terminal), soci::use(shift), soci::use(createdAt), soci::use(createdMs),
      soci::use(day);
  call.log(sql, "BOOKING_PAYMENT",
           formatFixed2(payment.amount) + " (" + payment.method + ") for " + guestName +
               (takenAt == "CHECK_OUT" ? " at check-out" : " at booking"));
}

}  // namespace orvanta::server::rooms
