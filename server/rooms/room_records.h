#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::rooms {

// Columns to select (with the room's name as room_name) for reservationJson.
extern const char* const kReservationSelect;

nlohmann::json reservationJson(const soci::row& row);

// The room as listed: its columns plus timesBooked and activeReservation.
nlohmann::json roomJson(soci::session& sql, const soci::row& room);

// The room with this id as listed, or none.
std::optional<nlohmann::json> findRoom(soci::session& sql, const std::string& id);

}  // namespace orvanta::server::rooms
