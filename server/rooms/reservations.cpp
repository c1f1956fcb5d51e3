#include "booking_payments.h"
#include "reservation_rules.h"
#include "room_records.h"
#include "rooms_routes.h"

#include <orvanta/numbers.h>
#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::rooms {

namespace {

std::optional<nlohmann::json> findReservation(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs =
      (sql.prepare << std::string(kReservationSelect) + " WHERE r.id = :id", soci::use(id));
  for (const soci::row& row : rs) return reservationJson(row);
  return std::nullopt;
}

std::string stayDay(const JsonBody& body, const char* key) {
  const std::string day = trim(body.optionalText(key).value_or(""));
  if (day.empty()) throw badRequest("Check-in and check-out dates are required.");
  if (!isCalendarDay(day)) throw badRequest("Dates must be in YYYY-MM-DD form.");
  return day;
}

void listReservations(Call& call) {
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    soci::rowset<soci::row> rs =
        (sql.prepare << std::string(kReservationSelect) + " ORDER BY r.created_ms DESC, r.id");
    for (const soci::row& row : rs) list.push_back(reservationJson(row));
  });
  call.reply({{"reservations", list}});
}

void createReservation(Call& call) {
  const JsonBody body = call.body();
  const auto roomId = body.optionalTrimmedText("roomId");
  if (!roomId) throw badRequest("Pick a room.");
  const std::string guestName = body.requiredText("guestName", "Guest name is required.");
  const auto guestPhone = body.optionalTrimmedText("guestPhone");
  const std::string checkIn = stayDay(body, "checkIn");
  const std::string checkOut = stayDay(body, "checkOut");
  if (checkOut <= checkIn) throw badRequest("Check-out must be after check-in.");
  const auto total = body.optionalNumber("totalAmount");
  if (total && *total < 0) throw badRequest("Total amount can't be negative.");
  const double totalAmount = total ? round2(*total) : 0.0;
  const auto paymentMethod =
      body.optionalEnum("paymentMethod", {"CASH", "CARD", "TRANSFER", "SPLIT"});
  const auto transferBank = body.optionalTrimmedText("transferBank");
  const auto notes = body.optionalTrimmedText("notes");

  const std::string id = newId();
  const std::string createdAt = isoLocal(call.nowMs());
  const long long createdMs = call.nowMs();
  const std::string createdById = call.user().id;
  const std::string createdByName = call.user().name;

  nlohmann::json reservation;
  call.db().write([&](soci::session& sql) {
    const auto room = findRoom(sql, *roomId);
    if (!room) throw notFound("Room");
    if ((*room)["status"] == "MAINTENANCE") {
      throw conflict("This room is under maintenance and can't be booked.");
    }
    int overlapping = 0;
    sql << "SELECT COUNT(*) FROM reservations WHERE room_id = :room "
           "AND status IN ('BOOKED', 'CHECKED_IN') AND check_in < :out AND :in < check_out",
        soci::use(*roomId), soci::use(checkOut), soci::use(checkIn), soci::into(overlapping);
    if (overlapping > 0) throw conflict("This room is already booked for some of those dates.");

    sql << "INSERT INTO reservations (id, room_id, guest_name, guest_phone, check_in, check_out, "
           "status, total_amount, payment_method, transfer_bank, notes, created_by_id, "
           "created_by_name, created_at, created_ms) VALUES (:id, :room, :g, :p, :in, :out, "
           "'BOOKED', :t, :pm, :tb, :n, :cbi, :cbn, :ca, :cm)",
        soci::use(id), soci::use(*roomId), soci::use(guestName), soci::use(guestPhone),
        soci::use(checkIn), soci::use(checkOut), soci::use(totalAmount), soci::use(paymentMethod),
        soci::use(transferBank), soci::use(notes), soci::use(createdById), soci::use(createdByName),
        soci::use(createdAt), soci::use(createdMs);
    call.log(sql, "RESERVATION_CREATED",
             guestName + " in " + (*room)["name"].get<std::string>() + ", " + checkIn + " to " +
                 checkOut);
    // A method named at booking means the stay was paid then, in full. A split payment's parts
    // are not known here: the stay is settled at check-out.
    if (paymentMethod && *paymentMethod != "SPLIT" && totalAmount > 0) {
      const BookingPayment paid{
          totalAmount, *paymentMethod,
          *paymentMethod == "TRANSFER" ? transferBank : std::optional<std::string>()};
      recordBookingPayment(call, sql, id, guestName, paid, "BOOKING");
    }
    reservation = *findReservation(sql, id);
  });
  call.reply({{"reservation", reservation}}, 201);
}

// One move of a reservation with its room's status kept in step, in one transaction.
void moveReservation(Call& call, ReservationMove move) {
  const std::string id = call.pathParam(1);
  const std::string now = isoLocal(call.nowMs());
  // A check-out settles what is still due: {"payment": {"amount", "method", "transferBank"}}.
  std::optional<BookingPayment> payment;
  if (move == ReservationMove::CheckOut && !trim(call.rawBody()).empty()) {
    const JsonBody body = call.body();
    if (const nlohmann::json* given = body.optionalObject("payment"))
      payment = readBookingPayment(*given);
  }
  nlohmann::json reservation;
  call.db().write([&](soci::session& sql) {
    const auto current = findReservation(sql, id);
    if (!current) throw notFound("Reservation");
    const std::string status = (*current)["status"].get<std::string>();
    const auto next = nextStatus(status, move);
    if (!next) throw conflict(refusedMoveMessage(status, move));

    const std::string roomId = (*current)["roomId"].get<std::string>();
    const std::string roomName = (*current)["room"]["name"].get<std::string>();
    const auto room = findRoom(sql, roomId);
    if (move == ReservationMove::CheckIn) {
      if ((*room)["status"] == "MAINTENANCE") {
        throw conflict("This room is under maintenance. Mark it available before checking in.");
      }
      if ((*room)["status"] == "OCCUPIED") {
        throw conflict("This room is still occupied. Check the current guest out first.");
      }
    }

    if (move == ReservationMove::CheckOut) {
      const double due = (*current)["amountDue"].get<double>();
      if (payment && payment->amount > due) {
        throw badRequest(due > 0 ? "Only " + formatFixed2(due) + " is due on this booking."
                                 : "Nothing is due on this booking.");
      }
      const double left = orvanta::round2(due - (payment ? payment->amount : 0.0));
      if (left > 0) {
        throw conflict(formatFixed2(left) +
                       " is still due on this booking. Take the payment "
                       "to check the guest out.");
      }
      if (payment) {
        recordBookingPayment(call, sql, id, (*current)["guestName"].get<std::string>(), *payment,
                             "CHECK_OUT");
      }
    }
    sql << "UPDATE reservations SET status = :s WHERE id = :id", soci::use(*next), soci::use(id);
    const char* roomStatus = nullptr;
    if (move == ReservationMove::CheckIn) roomStatus = "OCCUPIED";
    if (move == ReservationMove::CheckOut) roomStatus = "AVAILABLE";
    if (roomStatus != nullptr) {
      const std::string value = roomStatus;
      sql << "UPDATE rooms SET status = :s, updated_at = :u WHERE id = :id", soci::use(value),
          soci::use(now), soci::use(roomId);
    }

    const char* action = move == ReservationMove::CheckIn    ? "RESERVATION_CHECKED_IN"
                         : move == ReservationMove::CheckOut ? "RESERVATION_CHECKED_OUT"
                                                             : "RESERVATION_CANCELLED";
    call.log(sql, action, (*current)["guestName"].get<std::string>() + " in " + roomName);
    reservation = *findReservation(sql, id);
  });
  call.reply({{"reservation", reservation}});
}

}  // namespace

void registerReservationRoutes(Routes& routes) {
  routes.get("/api/reservations", access::frontOfHouse(), listReservations);
  routes.post("/api/reservations", access::frontOfHouse(), createReservation);
  routes.post("/api/reservations/([^/]+)/check-in", access::frontOfHouse(),
              [](Call& call) { moveReservation(call, ReservationMove::CheckIn); });
  routes.post("/api/reservations/([^/]+)/check-out", access::frontOfHouse(),
              [](Call& call) { moveReservation(call, ReservationMove::CheckOut); });
  routes.post("/api/reservations/([^/]+)/cancel", access::frontOfHouse(),
              [](Call& call) { moveReservation(call, ReservationMove::Cancel); });
}

}  // namespace orvanta::server::rooms
