#include "room_records.h"
#include "rooms_routes.h"

#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta/numbers.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <vector>

namespace orvanta::server::rooms {

namespace {

constexpr const char* kBookingHistoryMessage =
    "This room has booking history and can't be deleted. Mark it as maintenance instead.";

void refuseDuplicateName(soci::session& sql, const std::string& name, const std::string& exceptId) {
  const std::string key = lowerAscii(name);
  int count = 0;
  sql << "SELECT COUNT(*) FROM rooms WHERE name_key = :k AND id <> :id", soci::use(key),
      soci::use(exceptId), soci::into(count);
  if (count > 0) throw conflict("A room named " + name + " already exists.");
}

double readRate(const JsonBody& body) {
  const auto rate = body.optionalNumber("ratePerNight");
  if (rate && *rate < 0) throw badRequest("Rate per night can't be negative.");
  return rate ? round2(*rate) : 0.0;
}

void listRooms(Call& call) {
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    std::vector<std::string> ids;
    soci::rowset<std::string> rs = (sql.prepare << "SELECT id FROM rooms ORDER BY name_key, id");
    for (const std::string& id : rs) ids.push_back(id);
    for (const std::string& id : ids) {
      if (auto room = findRoom(sql, id)) list.push_back(std::move(*room));
    }
  });
  call.reply({{"rooms", list}});
}

void createRoom(Call& call) {
  const JsonBody body = call.body();
  const std::string name = body.requiredText("name", "Room name is required.");
  const auto type = body.optionalTrimmedText("type");
  const double rate = readRate(body);
  const auto notes = body.optionalTrimmedText("notes");
  const std::string id = newId();
  const std::string now = isoLocal(call.nowMs());
  const std::string key = lowerAscii(name);

  nlohmann::json room;
  call.db().write([&](soci::session& sql) {
    refuseDuplicateName(sql, name, id);
    sql << "INSERT INTO rooms (id, name, name_key, type, rate_per_night, status, notes, "
           "created_at, updated_at) VALUES (:id, :n, :k, :t, :r, 'AVAILABLE', :no, :c, :u)",
        soci::use(id), soci::use(name), soci::use(key), soci::use(type), soci::use(rate),
        soci::use(notes), soci::use(now), soci::use(now);
    call.log(sql, "ROOM_CREATED", name);
    room = *findRoom(sql, id);
  });
  call.reply({{"room", room}}, 201);
}

// Keys left out keep their stored values; the status moves only through the status route and
// the reservation moves.
void updateRoom(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const std::optional<std::string> name =
      body.has("name") ? std::optional(body.requiredText("name", "Room name is required."))
                       : std::nullopt;
  const bool setType = body.has("type");
  const auto type = body.optionalTrimmedText("type");
  const bool setRate = body.has("ratePerNight");
  const double rate = readRate(body);
  const bool setNotes = body.has("notes");
  const auto notes = body.optionalTrimmedText("notes");
  const std::string now = isoLocal(call.nowMs());

  nlohmann::json room;
  call.db().write([&](soci::session& sql) {
    if (!findRoom(sql, id)) throw notFound("Room");
    if (name) {
      refuseDuplicateName(sql, *name, id);
      const std::string key = lowerAscii(*name);
      sql << "UPDATE rooms SET name = :n, name_key = :k WHERE id = :id", soci::use(*name),
          soci::use(key), soci::use(id);
    }
    if (setType) sql << "UPDATE rooms SET type = :t WHERE id = :id", soci::use(type), soci::use(id);
    if (setRate) {
      sql << "UPDATE rooms SET rate_per_night = :r WHERE id = :id", soci::use(rate), soci::use(id);
    }
    if (setNotes) {
      sql << "UPDATE rooms SET notes = :n WHERE id = :id", soci::use(notes), soci::use(id);
    }
    sql << "UPDATE rooms SET updated_at = :u WHERE id = :id", soci::use(now), soci::use(id);
    room = *findRoom(sql, id);
    call.log(sql, "ROOM_UPDATED", room["name"].get<std::string>());
  });
  call.reply({{"room", room}});
}

void setRoomStatus(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const auto status = body.optionalEnum("status", {"AVAILABLE", "MAINTENANCE"});
  if (!status) throw badRequest("Status must be one of AVAILABLE, MAINTENANCE.");
  const std::string now = isoLocal(call.nowMs());

  nlohmann::json room;
  call.db().write([&](soci::session& sql) {
    const auto current = findRoom(sql, id);
    if (!current) throw notFound("Room");
    if ((*current)["status"] == "OCCUPIED") {
      throw conflict("This room is occupied. Check the guest out first.");
    }
    sql << "UPDATE rooms SET status = :s, updated_at = :u WHERE id = :id", soci::use(*status),
        soci::use(now), soci::use(id);
    call.log(sql, "ROOM_STATUS_CHANGED", (*current)["name"].get<std::string>() + " -> " + *status);
    room = *findRoom(sql, id);
  });
  call.reply({{"room", room}});
}

void deleteRoom(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    const auto room = findRoom(sql, id);
    if (!room) throw notFound("Room");
    int reservations = 0;
    sql << "SELECT COUNT(*) FROM reservations WHERE room_id = :id", soci::use(id),
        soci::into(reservations);
    if (reservations > 0) throw conflict(kBookingHistoryMessage);
    sql << "DELETE FROM rooms WHERE id = :id", soci::use(id);
    call.log(sql, "ROOM_DELETED", (*room)["name"].get<std::string>());
  });
  call.reply({{"ok", true}});
}

}  // namespace

void registerRoomCrudRoutes(Routes& routes) {
  routes.get("/api/rooms", access::frontOfHouse(), listRooms);
  routes.post("/api/rooms", access::frontOfHouse(), createRoom);
  routes.put("/api/rooms/([^/]+)", access::frontOfHouse(), updateRoom);
  routes.del("/api/rooms/([^/]+)", access::frontOfHouse(), deleteRoom);
  routes.post("/api/rooms/([^/]+)/status", access::frontOfHouse(), setRoomStatus);
}

}  // namespace orvanta::server::rooms
