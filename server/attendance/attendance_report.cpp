#include "attendance_routes.h"

#include <orvanta_server/db.h>
#include <orvanta_server/time_text.h>

#include <map>
#include <set>

namespace orvanta::server::attendance {

namespace {

struct Tally {
  std::set<std::string> presentDays;
  long long late = 0;
  long long leftEarly = 0;
};

void attendanceReport(Call& call) {
  const std::string monthText = trim(call.query("month").value_or(""));
  const auto month = parseMonth(monthText);
  if (!month) throw badRequest("Month must be in YYYY-MM form, e.g. 2025-03.");
  const std::vector<std::string> days = daysOfMonth(*month);
  const std::string today = localDay(call.nowMs());
  const std::string now = isoLocal(call.nowMs());

  nlohmann::json report = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    // A day that has just begun owes nobody's clock-in until resumption plus grace has passed.
    const bool todayDue = isPastResumption(now, loadPolicy(sql));
    std::map<std::string, Tally> tallies;
    soci::rowset<soci::row> records =
        (sql.prepare << "SELECT user_id, date, clock_in, late, early_departure "
                        "FROM attendance_records WHERE date >= :first AND date <= :last",
         soci::use(days.front()), soci::use(days.back()));
    for (const soci::row& row : records) {
      if (!rowText(row, "clock_in")) continue;
      Tally& tally = tallies[rowText(row, "user_id").value_or("")];
      tally.presentDays.insert(rowText(row, "date").value_or(""));
      if (rowBool(row, "late")) ++tally.late;
      if (rowBool(row, "early_departure")) ++tally.leftEarly;
    }

    // Deactivated accounts stay in the report (their month still happened); deleted ones leave.
    soci::rowset<soci::row> users =
        (sql.prepare << "SELECT id, name, staff_code, created_ms FROM users "
                        "WHERE deleted_at IS NULL ORDER BY LOWER(name), staff_seq");
    for (const soci::row& user : users) {
      const std::string id = rowText(user, "id").value_or("");
      const std::string firstDay = localDay(rowWhole(user, "created_ms").value_or(0));
      const Tally& tally = tallies[id];
      // Absent: days up to today (once it is due), from the day the account was made, without a
      // clock-in.
      long long absent = 0;
      for (const std::string& day : days) {
        if (day < firstDay || day > today || (day == today && !todayDue)) continue;
        if (!tally.presentDays.contains(day)) ++absent;
      }
      report.push_back({{"userId", id},
                        {"staffName", rowText(user, "name").value_or("")},
                        {"staffCode", rowText(user, "staff_code").value_or("")},
                        {"daysPresent", static_cast<long long>(tally.presentDays.size())},
                        {"daysLate", tally.late},
                        {"daysLeftEarly", tally.leftEarly},
                        {"daysAbsent", absent}});
    }
  });
  call.reply({{"month", monthText}, {"report", report}});
}

}  // namespace

void registerReportRoutes(Routes& routes) {
  routes.get("/api/attendance/report", access::managers(), attendanceReport);
}

}  // namespace orvanta::server::attendance
