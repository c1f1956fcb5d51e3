#include "room_records.h"

#include <orvanta/numbers.h>
#include <orvanta_server/db.h>

#include <algorithm>

namespace orvanta::server::rooms {

namespace {

nlohmann::json textOrNull(const soci::row& row, const std::string& column) {
  auto value = rowText(row, column);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

const char* const kReservationSelect =
    "SELECT r.id, r.room_id, rm.name AS room_name, r.guest_name, r.guest_phone, r.check_in, "
    "r.check_out, r.status, r.total_amount, r.payment_method, r.transfer_bank, r.notes, "
    "r.created_by_name, r.created_at, (SELECT SUM(p.amount) FROM booking_payments p "
    "WHERE p.reservation_id = r.id) AS amount_paid FROM reservations r "
    "JOIN rooms rm ON rm.id = r.room_id";

nlohmann::json reservationJson(const soci::row& row) {
  const double total = rowNumber(row, "total_amount").value_or(0.0);
  const double paid = orvanta::round2(rowNumber(row, "amount_paid").value_or(0.0));
  return {{"id", rowText(row, "id").value_or("")},
          {"roomId", rowText(row, "room_id").value_or("")},
          {"room", {{"name", rowText(row, "room_name").value_or("")}}},
          {"guestName", rowText(row, "guest_name").value_or("")},
          {"guestPhone", textOrNull(row, "guest_phone")},
          {"checkIn", rowText(row, "check_in").value_or("")},
          {"checkOut", rowText(row, "check_out").value_or("")},
          {"status", rowText(row, "status").value_or("BOOKED")},
          {"totalAmount", total},
          {"amountPaid", paid},
          {"amountDue", std::max(0.0, orvanta::round2(total - paid))},
          {"paymentMethod", textOrNull(row, "payment_method")},
          {"transferBank", textOrNull(row, "transfer_bank")},
          {"notes", textOrNull(row, "notes")},
          {"createdByName", rowText(row, "created_by_name").value_or("")},
          {"createdAt", rowText(row, "created_at").value_or("")}};
}

nlohmann::json roomJson(soci::session& sql, const soci::row& room) {
  const std::string id = rowText(room, "id").value_or("");
  long long timesBooked = 0;
  sql << "SELECT COUNT(*) FROM reservations WHERE room_id = :id AND status <> 'CANCELLED'",
      soci::use(id), soci::into(timesBooked);

  nlohmann::json active = nullptr;
  soci::rowset<soci::row> current =
      (sql.prepare << std::string(kReservationSelect) +
                          " WHERE r.room_id = :id AND r.status = 'CHECKED_IN' "
                          "ORDER BY r.created_ms DESC LIMIT 1",
       soci::use(id));
  for (const soci::row& row : current) active = reservationJson(row);

  return {{"id", id},
          {"name", rowText(room, "name").value_or("")},
          {"type", textOrNull(room, "type")},
          {"ratePerNight", rowNumber(room, "rate_per_night").value_or(0.0)},
          {"status", rowText(room, "status").value_or("AVAILABLE")},
          {"notes", textOrNull(room, "notes")},
          {"timesBooked", timesBooked},
          {"activeReservation", active},
          {"createdAt", rowText(room, "created_at").value_or("")},
          {"updatedAt", rowText(room, "updated_at").value_or("")}};
}

std::optional<nlohmann::json> findRoom(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs = (sql.prepare << "SELECT * FROM rooms WHERE id = :id", soci::use(id));
  for (const soci::row& row : rs) return roomJson(sql, row);
  return std::nullopt;
}

}  // namespace orvanta::server::rooms
