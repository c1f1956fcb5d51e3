#include <gtest/gtest.h>

#include "hr_test_tools.h"
#include "test_server.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

// A server whose clock starts at `now` (local time), set up, with one front-desk account.
struct ShopAt {
  explicit ShopAt(const std::string& now) : server({{"ORVANTA_NOW", now}}) {
    owner = server.setupAndLogin();
    const Reply created = server.post("/api/staff",
                                      {{"name", "Ada Obi"},
                                       {"email", "ada@example.com"},
                                       {"password", "secret1"},
                                       {"role", "FRONT_DESK"}},
                                      owner.token);
    EXPECT_EQ(created.status, 201) << created.body;
    adaId = created.json["staff"]["id"];
  }
  Reply scan(const json& code) {
    return server.post("/api/attendance/scan", {{"staffCode", code}}, owner.token);
  }

  TestServer server;
  SignedIn owner;
  std::string adaId;
};

TEST(Attendance, FreshInstallHasTheDefaultPolicy) {
  ShopAt shop("2025-03-10T09:00:00");
  const Reply policy = shop.server.get("/api/attendance/policy", shop.owner.token);
  ASSERT_EQ(policy.status, 200);
  EXPECT_EQ(
      policy.json["policy"],
      json({{"resumptionTime", "08:00"}, {"checkoutTime", "17:00"}, {"lateGraceMinutes", 0}}));
}

TEST(Attendance, FirstScanClocksInSecondClocksOutThirdIsRefused) {
  struct Case {
    std::string now;
    int grace;
    bool late;
    bool early;
  };
  // Scans a few seconds apart, so the clock-out happens at the same minute as the clock-in.
  for (const Case& c : std::vector<Case>{{"2025-03-10T08:30:10", 0, true, true},
                                         {"2025-03-10T08:10:10", 15, false, true},
                                         {"2025-03-10T08:00:10", 0, false, true},
                                         {"2025-03-10T17:30:10", 0, true, false},
                                         {"2025-03-10T17:00:10", 600, false, false}}) {
    SCOPED_TRACE(c.now + " grace " + std::to_string(c.grace));
    ShopAt shop(c.now);
    ASSERT_EQ(
        shop.server.put("/api/attendance/policy", {{"lateGraceMinutes", c.grace}}, shop.owner.token)
            .status,
        200);

    Reply in = shop.scan(" EMP-002 ");
    ASSERT_EQ(in.status, 200) << in.body;
    EXPECT_EQ(in.json["action"], "IN");
    EXPECT_EQ(in.json["staff"]["name"], "Ada Obi");
    EXPECT_EQ(in.json["staff"]["staffCode"], "EMP-002");
    EXPECT_EQ(in.json["record"]["date"], "2025-03-10");
    EXPECT_EQ(in.json["record"]["clockIn"].get<std::string>().substr(0, 16), c.now.substr(0, 16));
    EXPECT_TRUE(in.json["record"]["clockOut"].is_null());
    EXPECT_EQ(in.json["record"]["late"], c.late);
    EXPECT_EQ(in.json["record"]["earlyDeparture"], false);

    // A repeat within the minute is refused and changes nothing.
    const Reply repeat = shop.scan("EMP-002");
    EXPECT_EQ(repeat.status, 409);
    EXPECT_EQ(repeat.error(), "Already scanned \u2014 wait a minute before scanning again.");
    // A minute on (the clock-in moved back rather than waiting).
    Sql(shop.server.dbPath()).exec("UPDATE attendance_records SET created_ms = created_ms - 61000");

    // Typed by hand in small letters, the code still matches.
    const Reply out = shop.scan("emp-002");
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(out.json["action"], "OUT");
    EXPECT_FALSE(out.json["record"]["clockOut"].is_null());
    EXPECT_EQ(out.json["record"]["late"], c.late);
    EXPECT_EQ(out.json["record"]["earlyDeparture"], c.early);

    const Reply third = shop.scan("EMP-002");
    EXPECT_EQ(third.status, 409);
    EXPECT_EQ(third.error(), "Ada Obi has already clocked in and out today.");
  }
}

// A shift that runs past midnight is closed by the next day's first scan while its clock-in is
// less than 16 hours old; an older one is left open and the scan starts the new day.
TEST(Attendance, AClockOutAfterMidnightClosesTheShiftItEnds) {
  struct Case {
    std::string resumption, checkout, in, out;
    std::string action;  // of the scan at `out`
    bool early;
  };
  for (const Case& c : std::vector<Case>{
           {"22:00", "06:00", "2025-03-10T21:55:00", "2025-03-11T06:05:00", "OUT", false},
           {"22:00", "06:00", "2025-03-10T22:10:00", "2025-03-11T05:30:00", "OUT", true},
           {"22:00", "06:00", "2025-03-10T22:00:00", "2025-03-10T23:30:00", "OUT", true},
           {"08:00", "17:00", "2025-03-10T18:00:00", "2025-03-11T02:00:00", "OUT", false},
           {"08:00", "17:00", "2025-03-10T16:00:00", "2025-03-11T07:59:00", "OUT", false},
           {"08:00", "17:00", "2025-03-10T08:00:00", "2025-03-11T07:30:00", "IN", false},
       }) {
    SCOPED_TRACE(c.in + " to " + c.out + ", policy " + c.resumption + "-" + c.checkout);
    ShopAt shop(c.in);
    ASSERT_EQ(
        shop.server
            .put("/api/attendance/policy",
                 {{"resumptionTime", c.resumption}, {"checkoutTime", c.checkout}}, shop.owner.token)
            .status,
        200);
    const Reply in = shop.scan("EMP-002");
    ASSERT_EQ(in.json["action"], "IN") << in.body;
    shop.server.restartAt(c.out);
    // A session ends after 12 idle hours; the till at the door signs in again.
    shop.owner = shop.server.login(shop.owner.email, shop.owner.password);

    const Reply out = shop.scan("EMP-002");
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(out.json["action"], c.action);
    const json records = shop.server.get("/api/attendance", shop.owner.token).json["records"];
    if (c.action == "OUT") {
      EXPECT_EQ(out.json["record"]["id"], in.json["record"]["id"]);
      EXPECT_EQ(out.json["record"]["date"], c.in.substr(0, 10));
      EXPECT_EQ(out.json["record"]["clockOut"].get<std::string>().substr(0, 16),
                c.out.substr(0, 16));
      EXPECT_EQ(out.json["record"]["earlyDeparture"], c.early);
      EXPECT_EQ(records.size(), 1u);
      // The shift is over: the next scan is the new day's clock-in.
      Sql(shop.server.dbPath()).exec("UPDATE attendance_records SET created_ms = 0");
      const Reply next = shop.scan("EMP-002");
      if (c.in.substr(0, 10) != c.out.substr(0, 10)) {
        EXPECT_EQ(next.json["action"], "IN") << next.body;
        EXPECT_EQ(next.json["record"]["date"], c.out.substr(0, 10));
      } else {
        EXPECT_EQ(next.status, 409) << next.body;
      }
    } else {
      // Too long ago to be one shift: the old clock-in stays open, the new day starts.
      EXPECT_EQ(out.json["record"]["date"], c.out.substr(0, 10));
      ASSERT_EQ(records.size(), 2u);
      EXPECT_TRUE(records[1]["clockOut"].is_null());
    }
  }
}

TEST(Attendance, AScanRepeatedAcrossMidnightIsStillARepeat) {
  ShopAt shop("2025-03-10T23:59:40");
  ASSERT_EQ(shop.scan("EMP-002").json["action"], "IN");
  shop.server.restartAt("2025-03-11T00:00:05");
  const Reply repeat = shop.scan("EMP-002");
  EXPECT_EQ(repeat.status, 409) << repeat.body;
  EXPECT_EQ(repeat.error(), "Already scanned \u2014 wait a minute before scanning again.");
}

TEST(Attendance, NobodyIsAbsentTodayUntilResumptionPlusGraceHasPassed) {
  ShopAt shop("2025-03-10T00:20:00");
  ASSERT_EQ(shop.server.put("/api/attendance/policy", {{"lateGraceMinutes", 15}}, shop.owner.token)
                .status,
            200);
  Sql(shop.server.dbPath())
      .exec("UPDATE users SET created_ms = " +
            std::to_string(orvanta::test::localTimeMs("2025-03-09 12:00:00")));
  const auto absent = [&] {
    const Reply report = shop.server.get("/api/attendance/report?month=2025-03", shop.owner.token);
    EXPECT_EQ(report.status, 200) << report.body;
    return report.json["report"][0]["daysAbsent"].get<long long>();
  };
  EXPECT_EQ(absent(), 1);  // yesterday only
  shop.server.restartAt("2025-03-10T08:14:00");
  EXPECT_EQ(absent(), 1);
  shop.server.restartAt("2025-03-10T08:16:00");
  EXPECT_EQ(absent(), 2);
}

TEST(Attendance, ScansOfUnknownBlankOrSwitchedOffCodesAreRefused) {
  ShopAt shop("2025-03-10T09:00:00");
  Reply reply = shop.scan("EMP-404");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.error(), "No staff member has the code EMP-404.");
  EXPECT_EQ(shop.scan("   ").status, 400);
  EXPECT_EQ(shop.scan(2).status, 400);

  ASSERT_EQ(
      shop.server.put("/api/staff/" + shop.adaId, {{"active", false}}, shop.owner.token).status,
      200);
  reply = shop.scan("EMP-002");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(Sql(shop.server.dbPath()).count("SELECT COUNT(*) FROM attendance_records"), 0);
}

TEST(Attendance, PolicyIsValidatedAndKeptWhole) {
  ShopAt shop("2025-03-10T09:00:00");
  const std::string& token = shop.owner.token;
  const Reply saved = shop.server.put(
      "/api/attendance/policy",
      {{"resumptionTime", " 09:15 "}, {"checkoutTime", "18:00"}, {"lateGraceMinutes", 10}}, token);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const json expected = {
      {"resumptionTime", "09:15"}, {"checkoutTime", "18:00"}, {"lateGraceMinutes", 10}};
  EXPECT_EQ(saved.json["policy"], expected);

  const std::string timeForm = "Times must be in HH:mm form, e.g. 08:00.";
  const std::string graceRange = "Grace must be a whole number of minutes from 0 to 600.";
  struct Case {
    json body;
    std::string error;
  };
  for (const Case& c :
       std::vector<Case>{{{{"resumptionTime", "8am"}}, timeForm},
                         {{{"resumptionTime", "8:00"}}, timeForm},
                         {{{"checkoutTime", "24:00"}}, timeForm},
                         {{{"checkoutTime", "17:60"}}, timeForm},
                         {{{"resumptionTime", "08:00"}, {"lateGraceMinutes", 601}}, graceRange},
                         {{{"lateGraceMinutes", -1}}, graceRange},
                         {{{"lateGraceMinutes", 2.5}}, "Grace must be a whole number."},
                         {{{"checkoutTime", 1700}}, "Checkout time must be text."}}) {
    const Reply bad = shop.server.put("/api/attendance/policy", c.body, token);
    EXPECT_EQ(bad.status, 400) << c.body.dump();
    EXPECT_EQ(bad.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(shop.server.get("/api/attendance/policy", token).json["policy"], expected);
}

TEST(Attendance, MonthlyReportCountsPresentLateEarlyAndAbsentDays) {
  ShopAt shop("2025-03-10T09:00:00");
  const std::string& token = shop.owner.token;
  Sql sql(shop.server.dbPath());
  // Ada's account dates from 3 March; she came in on 4 March (late, left early) and 5 March.
  sql.exec("UPDATE users SET created_ms = " +
           std::to_string(orvanta::test::localTimeMs("2025-03-03 12:00:00")) + " WHERE id = '" +
           shop.adaId + "'");
  sql.exec(
      "INSERT INTO attendance_records (id, user_id, date, clock_in, clock_out, late, "
      "early_departure, staff_name, staff_code, created_ms) VALUES "
      "('r1', '" +
      shop.adaId +
      "', '2025-03-04', '2025-03-04T08:40:00.000+00:00', "
      "'2025-03-04T16:00:00.000+00:00', 1, 1, 'Ada Obi', 'EMP-002', 0), "
      "('r2', '" +
      shop.adaId +
      "', '2025-03-05', '2025-03-05T07:55:00.000+00:00', "
      "'2025-03-05T17:05:00.000+00:00', 0, 0, 'Ada Obi', 'EMP-002', 0)");
  ASSERT_EQ(shop.scan("EMP-002").status, 200);  // today, 09:00: late

  const Reply report = shop.server.get("/api/attendance/report?month=2025-03", token);
  ASSERT_EQ(report.status, 200) << report.body;
  const json& rows = report.json["report"];
  ASSERT_EQ(rows.size(), 2u);
  // By name: "Ada Obi" before "Owner".
  EXPECT_EQ(rows[0]["staffName"], "Ada Obi");
  EXPECT_EQ(rows[0]["staffCode"], "EMP-002");
  EXPECT_EQ(rows[0]["userId"], shop.adaId);
  EXPECT_EQ(rows[0]["daysPresent"], 3);
  EXPECT_EQ(rows[0]["daysLate"], 2);
  EXPECT_EQ(rows[0]["daysLeftEarly"], 1);
  EXPECT_EQ(rows[0]["daysAbsent"], 5);  // 3..10 March is 8 days, 3 of them present
  // The owner's account was made today and has not clocked in.
  EXPECT_EQ(rows[1]["staffName"], "Owner");
  EXPECT_EQ(rows[1]["daysPresent"], 0);
  EXPECT_EQ(rows[1]["daysAbsent"], 1);

  // Before the accounts existed, and months still to come, nobody is absent.
  for (const char* month : {"2025-02", "2025-04"}) {
    const json other =
        shop.server.get(std::string("/api/attendance/report?month=") + month, token).json["report"];
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0]["daysAbsent"], 0) << month;
    EXPECT_EQ(other[0]["daysPresent"], 0) << month;
  }
  for (const char* month : {"2025-13", "2025-3", "March", ""}) {
    EXPECT_EQ(shop.server.get(std::string("/api/attendance/report?month=") + month, token).status,
              400)
        << month;
  }
  EXPECT_EQ(shop.server.get("/api/attendance/report", token).status, 400);
}

TEST(Attendance, RecentScansListNewestFirstAndKeepDeletedStaffNames) {
  ShopAt shop("2025-03-10T09:00:00");
  const std::string& token = shop.owner.token;
  Sql(shop.server.dbPath())
      .exec(
          "INSERT INTO attendance_records (id, user_id, date, clock_in, staff_name, staff_code, "
          "created_ms) SELECT 'yesterday', id, '2025-03-09', '2025-03-09T08:00:00.000+00:00', "
          "name, staff_code, 0 FROM users WHERE staff_code = 'EMP-001'");
  ASSERT_EQ(shop.scan("EMP-002").status, 200);
  ASSERT_EQ(shop.server.del("/api/staff/" + shop.adaId, token).status, 200);

  const Reply list = shop.server.get("/api/attendance", token);
  ASSERT_EQ(list.status, 200);
  const json& records = list.json["records"];
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["staffName"], "Ada Obi");
  EXPECT_EQ(records[0]["staffCode"], "EMP-002");
  EXPECT_EQ(records[1]["staffName"], "Owner");
  EXPECT_EQ(records[1]["date"], "2025-03-09");
  for (const char* key : {"id", "date", "clockIn", "staffName"}) {
    EXPECT_TRUE(records[0][key].is_string()) << key;
  }
  // The deleted account leaves the report and its code no longer clocks in.
  const json report = shop.server.get("/api/attendance/report?month=2025-03", token).json["report"];
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0]["staffName"], "Owner");
  EXPECT_EQ(shop.scan("EMP-002").status, 404);
}

TEST(Attendance, FrontDeskScansButSeesNoRecords) {
  ShopAt shop("2025-03-10T09:00:00");
  const SignedIn desk = shop.server.login("ada@example.com", "secret1");
  const Reply scan =
      shop.server.post("/api/attendance/scan", {{"staffCode", "EMP-001"}}, desk.token);
  EXPECT_EQ(scan.status, 200) << scan.body;
  for (const char* path :
       {"/api/attendance", "/api/attendance/policy", "/api/attendance/report?month=2025-03"}) {
    EXPECT_EQ(shop.server.get(path, desk.token).status, 403) << path;
  }
  EXPECT_EQ(shop.server.put("/api/attendance/policy", {{"lateGraceMinutes", 5}}, desk.token).status,
            403);
  EXPECT_EQ(Sql(shop.server.dbPath())
                .count("SELECT COUNT(*) FROM activity_log WHERE action = 'ATTENDANCE_CLOCK_IN'"),
            1);
}

// A scan is the scanned person's entry; the one signed in at the station is named beside it.
// The log's action filter takes the words the till shows for a code.
TEST(Attendance, AScanIsLoggedForThePersonScanned) {
  ShopAt shop("2025-03-10T09:00:00");
  const SignedIn desk = shop.server.login("ada@example.com", "secret1");
  ASSERT_EQ(shop.server.post("/api/attendance/scan", {{"staffCode", "EMP-001"}}, desk.token).status,
            200);
  const Reply logs = shop.server.get("/api/activity-log?action=clock%20in", shop.owner.token);
  ASSERT_EQ(logs.status, 200) << logs.body;
  ASSERT_EQ(logs.json["logs"].size(), 1u);
  const json& entry = logs.json["logs"][0];
  EXPECT_EQ(entry["actorName"], "Owner");
  EXPECT_EQ(entry["action"], "ATTENDANCE_CLOCK_IN");
  EXPECT_EQ(entry["metadata"], "Owner (EMP-001), late; at the till: Ada Obi (EMP-002)");
  EXPECT_EQ(
      shop.server.get("/api/activity-log?action=clock_in", shop.owner.token).json["logs"].size(),
      1u);
  EXPECT_TRUE(
      shop.server.get("/api/activity-log?action=clockin", shop.owner.token).json["logs"].empty());
}

}  // namespace
