#include <gtest/gtest.h>

#include "hr_test_tools.h"
#include "test_server.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

class Rooms : public ::testing::Test {
 protected:
  TestServer server;
  SignedIn owner = server.setupAndLogin();

  std::string addRoom(const std::string& name, double rate = 250) {
    const Reply reply = server.post(
        "/api/rooms",
        {{"name", name}, {"type", "Deluxe"}, {"ratePerNight", rate}, {"notes", nullptr}},
        owner.token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["room"]["id"];
  }
  Reply book(const std::string& roomId, const std::string& in, const std::string& out,
             const std::string& guest = "Tunde") {
    return server.post("/api/reservations",
                       {{"roomId", roomId},
                        {"guestName", guest},
                        {"guestPhone", nullptr},
                        {"checkIn", in},
                        {"checkOut", out},
                        {"totalAmount", 500.0},
                        {"paymentMethod", "CASH"},
                        {"notes", nullptr}},
                       owner.token);
  }
  Reply move(const std::string& reservationId, const std::string& step) {
    return server.post("/api/reservations/" + reservationId + "/" + step, json::object(),
                       owner.token);
  }
  json room(const std::string& id) {
    const json rooms = server.get("/api/rooms", owner.token).json["rooms"];
    for (const json& r : rooms) {
      if (r["id"] == id) return r;
    }
    return nullptr;
  }
};

TEST_F(Rooms, RoomsAreValidatedUniqueAndListedWithTheirBookings) {
  const std::string id = addRoom("Room 101");
  json listed = room(id);
  EXPECT_EQ(listed["name"], "Room 101");
  EXPECT_EQ(listed["type"], "Deluxe");
  EXPECT_EQ(listed["ratePerNight"], 250.0);
  EXPECT_EQ(listed["status"], "AVAILABLE");
  EXPECT_TRUE(listed["notes"].is_null());
  EXPECT_EQ(listed["timesBooked"], 0);
  EXPECT_TRUE(listed["timesBooked"].is_number_integer());
  EXPECT_TRUE(listed["activeReservation"].is_null());

  struct Case {
    json body;
    int status;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{{"name", "  "}}, 400, "Room name is required."},
           {{{"name", "room 101"}}, 409, "A room named room 101 already exists."},
           {{{"name", "Room 102"}, {"ratePerNight", -1}}, 400, "Rate per night can't be negative."},
           {{{"name", "Room 102"}, {"ratePerNight", "250"}},
            400,
            "Rate per night must be a number."}}) {
    const Reply bad = server.post("/api/rooms", c.body, owner.token);
    EXPECT_EQ(bad.status, c.status) << c.body.dump();
    EXPECT_EQ(bad.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(server.get("/api/rooms", owner.token).json["rooms"].size(), 1u);

  const std::string other = addRoom("Room 102");
  Reply updated = server.put(
      "/api/rooms/" + id,
      {{"name", "Room 101A"}, {"type", nullptr}, {"ratePerNight", 300.5}, {"notes", "Sea view"}},
      owner.token);
  ASSERT_EQ(updated.status, 200) << updated.body;
  listed = room(id);
  EXPECT_EQ(listed["name"], "Room 101A");
  EXPECT_TRUE(listed["type"].is_null());
  EXPECT_EQ(listed["ratePerNight"], 300.5);
  EXPECT_EQ(listed["notes"], "Sea view");
  EXPECT_EQ(server.put("/api/rooms/" + other, {{"name", "ROOM 101a"}}, owner.token).status, 409);
  EXPECT_EQ(server.put("/api/rooms/nowhere", {{"name", "X"}}, owner.token).status, 404);
}

TEST_F(Rooms, BookingsAreValidatedAndMayNotOverlap) {
  const std::string id = addRoom("Room 101");
  const Reply first = book(id, "2025-03-10", "2025-03-12");
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json["reservation"]["status"], "BOOKED");
  EXPECT_EQ(first.json["reservation"]["room"]["name"], "Room 101");
  EXPECT_EQ(first.json["reservation"]["createdByName"], "Owner");

  const json ok = {{"roomId", id},
                   {"guestName", "Ada"},
                   {"checkIn", "2025-04-01"},
                   {"checkOut", "2025-04-03"},
                   {"totalAmount", 10.0},
                   {"paymentMethod", nullptr}};
  auto with = [&](const char* key, json value) {
    json body = ok;
    body[key] = std::move(value);
    return body;
  };
  struct Case {
    json body;
    int status;
    std::string error;
  };
  const std::string dateForm = "Dates must be in YYYY-MM-DD form.";
  for (const Case& c :
       std::vector<Case>{{with("roomId", nullptr), 400, "Pick a room."},
                         {with("roomId", "nowhere"), 404, "Room not found."},
                         {with("guestName", " "), 400, "Guest name is required."},
                         {with("checkIn", ""), 400, "Check-in and check-out dates are required."},
                         {with("checkIn", "7/3/2025"), 400, dateForm},
                         {with("checkOut", "2025-02-30"), 400, dateForm},
                         {with("checkOut", "2025-04-01"), 400, "Check-out must be after check-in."},
                         {with("checkOut", "2025-03-31"), 400, "Check-out must be after check-in."},
                         {with("totalAmount", -1), 400, "Total amount can't be negative."},
                         {with("paymentMethod", "CHEQUE"), 400,
                          "Payment method must be one of CASH, CARD, TRANSFER, SPLIT."},
                         {with("checkIn", "2025-03-11"), 409,
                          "This room is already booked for some of those dates."}}) {
    const Reply bad = server.post("/api/reservations", c.body, owner.token);
    EXPECT_EQ(bad.status, c.status) << c.body.dump();
    EXPECT_EQ(bad.error(), c.error) << c.body.dump();
  }
  // Overlaps: one night shared is refused, back-to-back stays are fine.
  EXPECT_EQ(book(id, "2025-03-11", "2025-03-13").status, 409);
  EXPECT_EQ(book(id, "2025-03-08", "2025-03-15").status, 409);
  EXPECT_EQ(book(id, "2025-03-12", "2025-03-14").status, 201);
  EXPECT_EQ(book(id, "2025-03-08", "2025-03-10").status, 201);
  // A cancelled booking frees its nights.
  const std::string cancelled = book(id, "2025-05-01", "2025-05-05").json["reservation"]["id"];
  ASSERT_EQ(move(cancelled, "cancel").status, 200);
  EXPECT_EQ(book(id, "2025-05-02", "2025-05-03").status, 201);

  const json list = server.get("/api/reservations", owner.token).json["reservations"];
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]["checkIn"], "2025-05-02");  // newest first
  EXPECT_EQ(room(id)["timesBooked"], 4);
}

TEST_F(Rooms, ReservationMovesKeepTheRoomInStep) {
  const std::string id = addRoom("Room 101");
  const std::string r = book(id, "2025-03-10", "2025-03-12").json["reservation"]["id"];

  EXPECT_EQ(move(r, "check-out").status, 409);
  Reply reply = move(r, "check-in");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json["reservation"]["status"], "CHECKED_IN");
  json listed = room(id);
  EXPECT_EQ(listed["status"], "OCCUPIED");
  EXPECT_EQ(listed["activeReservation"]["id"], r);
  EXPECT_EQ(listed["activeReservation"]["guestName"], "Tunde");

  // An occupied room keeps its status until the guest leaves.
  for (const char* status : {"MAINTENANCE", "AVAILABLE"}) {
    reply = server.post("/api/rooms/" + id + "/status", {{"status", status}}, owner.token);
    EXPECT_EQ(reply.status, 409) << status;
  }
  EXPECT_EQ(move(r, "check-in").status, 409);
  EXPECT_EQ(move(r, "cancel").status, 409);

  ASSERT_EQ(move(r, "check-out").status, 200);
  listed = room(id);
  EXPECT_EQ(listed["status"], "AVAILABLE");
  EXPECT_TRUE(listed["activeReservation"].is_null());
  EXPECT_EQ(listed["timesBooked"], 1);
  for (const char* step : {"check-in", "check-out", "cancel"}) {
    EXPECT_EQ(move(r, step).status, 409) << step;
  }
  EXPECT_EQ(move("nothing", "check-in").status, 404);

  Sql sql(server.dbPath());
  for (const char* action : {"ROOM_CREATED", "RESERVATION_CREATED", "RESERVATION_CHECKED_IN",
                             "RESERVATION_CHECKED_OUT"}) {
    EXPECT_EQ(
        sql.count(std::string("SELECT COUNT(*) FROM activity_log WHERE action = '") + action + "'"),
        1)
        << action;
  }
}

TEST_F(Rooms, MaintenanceBlocksBookingsAndOnlyTwoStatusesCanBeSet) {
  const std::string id = addRoom("Room 101");
  EXPECT_EQ(
      server.post("/api/rooms/" + id + "/status", {{"status", "OCCUPIED"}}, owner.token).status,
      400);
  const std::string r = book(id, "2025-03-10", "2025-03-12").json["reservation"]["id"];
  ASSERT_EQ(
      server.post("/api/rooms/" + id + "/status", {{"status", "MAINTENANCE"}}, owner.token).status,
      200);
  EXPECT_EQ(room(id)["status"], "MAINTENANCE");
  EXPECT_EQ(book(id, "2025-04-01", "2025-04-02").status, 409);
  EXPECT_EQ(move(r, "check-in").status, 409);
  ASSERT_EQ(
      server.post("/api/rooms/" + id + "/status", {{"status", "AVAILABLE"}}, owner.token).status,
      200);
  EXPECT_EQ(move(r, "check-in").status, 200);
}

TEST_F(Rooms, RoomsWithBookingHistoryCannotBeDeleted) {
  const std::string kept = addRoom("Room 101");
  const std::string spare = addRoom("Room 102");
  const std::string r = book(kept, "2025-03-10", "2025-03-12").json["reservation"]["id"];
  ASSERT_EQ(move(r, "cancel").status, 200);  // even a cancelled booking is history

  const Reply refused = server.del("/api/rooms/" + kept, owner.token);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(),
            "This room has booking history and can't be deleted. Mark it as maintenance instead.");
  EXPECT_EQ(server.del("/api/rooms/" + spare, owner.token).status, 200);
  EXPECT_EQ(server.del("/api/rooms/" + spare, owner.token).status, 404);
  const json rooms = server.get("/api/rooms", owner.token).json["rooms"];
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0]["id"], kept);
}

TEST_F(Rooms, FrontDeskWorksRoomsDataEntryDoesNot) {
  const SignedIn desk = server.signIn("FRONT_DESK");
  const SignedIn entry = server.signIn("DATA_ENTRY");
  EXPECT_EQ(server.post("/api/rooms", {{"name", "Room 1"}}, desk.token).status, 201);
  EXPECT_EQ(server.get("/api/reservations", desk.token).status, 200);
  EXPECT_EQ(server.get("/api/rooms", entry.token).status, 403);
  EXPECT_EQ(server.get("/api/reservations", entry.token).status, 403);
}

}  // namespace

namespace {

// A stay's money counts in the takings on the day and in the shift it is taken: in full at
// booking when a method is named, else what is due at check-out, which asks for it.
TEST_F(Rooms, BookingPaymentsCountInTakingsWhenTheyAreTaken) {
  const std::string suite = addRoom("Suite", 15000);
  const std::string single = addRoom("Single", 20000);
  const auto bookWith = [&](const std::string& roomId, const json& method) {
    const Reply reply = server.post("/api/reservations",
                                    {{"roomId", roomId},
                                     {"guestName", "Ngozi"},
                                     {"checkIn", "2025-04-01"},
                                     {"checkOut", "2025-04-03"},
                                     {"totalAmount", 30000},
                                     {"paymentMethod", method},
                                     {"transferBank", "Kuda"}},
                                    owner.token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["reservation"];
  };
  const json unpaid = bookWith(suite, nullptr);
  EXPECT_EQ(unpaid["amountPaid"], 0.0);
  EXPECT_EQ(unpaid["amountDue"], 30000.0);
  const json paid = bookWith(single, "TRANSFER");
  EXPECT_EQ(paid["amountPaid"], 30000.0);
  EXPECT_EQ(paid["amountDue"], 0.0);

  json z = server.get("/api/sales/z-report", owner.token).json;
  EXPECT_EQ(z["grossTotal"], 0.0);
  EXPECT_EQ(z["bookingCount"], 1);
  EXPECT_EQ(z["bookingTotal"], 30000.0);
  EXPECT_EQ(z["bookingTotals"], json({{"CASH", 0.0}, {"CARD", 0.0}, {"TRANSFER", 30000.0}}));
  EXPECT_EQ(z["netTotal"], 30000.0);

  ASSERT_EQ(server.post("/api/shifts", {{"openingFloat", 1000}}, owner.token).status, 201);
  const std::string id = unpaid["id"];
  ASSERT_EQ(move(id, "check-in").status, 200);
  const auto checkOut = [&](const json& body) {
    return server.post("/api/reservations/" + id + "/check-out", body, owner.token);
  };
  // Nothing is stored by a refused check-out: the guest stays checked in, nothing is paid.
  struct Refusal {
    json body;
    int status;
    std::string error;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {json::object(), 409,
            "30000.00 is still due on this booking. Take the payment to check the guest out."},
           {{{"payment", {{"amount", 10000}, {"method", "CASH"}}}},
            409,
            "20000.00 is still due on this booking. Take the payment to check the guest out."},
           {{{"payment", {{"amount", 30000.01}, {"method", "CASH"}}}},
            400,
            "Only 30000.00 is due on this booking."},
           {{{"payment", {{"amount", 0}, {"method", "CASH"}}}},
            400,
            "Payment amount must be more than 0."},
           {{{"payment", {{"amount", 30000}, {"method", "SPLIT"}}}},
            400,
            "Payment method must be one of CASH, CARD, TRANSFER."},
           {{{"payment", {{"amount", 30000}}}},
            400,
            "Payment method must be one of CASH, CARD, TRANSFER."},
           {{{"payment", "cash"}}, 400, "Payment must be an object."},
       }) {
    const Reply refused = checkOut(r.body);
    EXPECT_EQ(refused.status, r.status) << r.body.dump();
    EXPECT_EQ(refused.error(), r.error) << r.body.dump();
  }
  EXPECT_EQ(room(suite)["status"], "OCCUPIED");

  const Reply out = checkOut({{"payment", {{"amount", 30000}, {"method", "CASH"}}}});
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(out.json["reservation"]["status"], "CHECKED_OUT");
  EXPECT_EQ(out.json["reservation"]["amountPaid"], 30000.0);
  EXPECT_EQ(out.json["reservation"]["amountDue"], 0.0);

  // The cash is in this shift's drawer; the transfer at booking came before the shift.
  const json shift = server.get("/api/shifts/current", owner.token).json["shift"];
  EXPECT_EQ(shift["bookingCash"], 30000.0);
  EXPECT_EQ(shift["expectedCash"], 31000.0);
  EXPECT_EQ(shift["transferTotal"], 0.0);
  const Reply closed = server.post("/api/shifts/" + shift["id"].get<std::string>() + "/close",
                                   {{"countedCash", 31000}}, owner.token);
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json["shift"]["bookingCash"], 30000.0);
  EXPECT_EQ(closed.json["shift"]["overShort"], 0.0);

  z = server.get("/api/sales/z-report", owner.token).json;
  EXPECT_EQ(z["bookingCount"], 2);
  EXPECT_EQ(z["bookingTotal"], 60000.0);
  EXPECT_EQ(z["bookingTotals"]["CASH"], 30000.0);
  EXPECT_EQ(z["netTotal"], 60000.0);
  // A paid stay checks out with nothing more to take.
  ASSERT_EQ(move(paid["id"], "check-in").status, 200);
  EXPECT_EQ(move(paid["id"], "check-out").status, 200);
}

}  // namespace
