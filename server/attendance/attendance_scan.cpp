#include "attendance_routes.h"

#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::attendance {

namespace {

// A second scan this soon after the clock-in is taken for a repeat, not a clock-out.
constexpr std::int64_t kRepeatScanMs = 60 * 1000;

// How long after a clock-in the first scan of the next day still clocks that shift out: the
// longest night shift with overtime. A clock-in forgotten open longer (a day worker who did not
// scan out) is left as it is, and the scan starts the new day.
constexpr std::int64_t kNightShiftWindowMs = 16LL * 60 * 60 * 1000;

constexpr const char* kRecordColumns =
    "id, user_id, date, clock_in, clock_out, late, early_departure, staff_name, staff_code";

nlohmann::json recordJson(const soci::row& row) {
  auto textOrNull = [&](const char* column) {
    auto value = rowText(row, column);
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  return {{"id", rowText(row, "id").value_or("")},
          {"userId", rowText(row, "user_id").value_or("")},
          {"date", rowText(row, "date").value_or("")},
          {"clockIn", textOrNull("clock_in")},
          {"clockOut", textOrNull("clock_out")},
          {"late", rowBool(row, "late")},
          {"earlyDeparture", rowBool(row, "early_departure")},
          {"staffName", rowText(row, "staff_name").value_or("")},
          {"staffCode", rowText(row, "staff_code").value_or("")}};
}

std::optional<nlohmann::json> findRecord(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs = (sql.prepare << std::string("SELECT ") + kRecordColumns +
                                                   " FROM attendance_records WHERE id = :id",
                                soci::use(id));
  for (const soci::row& row : rs) return recordJson(row);
  return std::nullopt;
}

// The record a scan acts on: the day's own, or else a clock-in of an earlier day still open and
// recent enough to be a night shift that has not ended yet.
struct ScanTarget {
  std::string id;
  std::string day;
  long long clockedInMs = 0;
  bool open = false;
};

std::optional<ScanTarget> scanTarget(soci::session& sql, const std::string& userId,
                                     const std::string& today, std::int64_t nowMs) {
  ScanTarget target;
  soci::indicator clockOut = soci::i_ok;
  std::string clockOutText;
  sql << "SELECT id, date, created_ms, clock_out FROM attendance_records "
         "WHERE user_id = :u AND date = :d",
      soci::use(userId), soci::use(today), soci::into(target.id), soci::into(target.day),
      soci::into(target.clockedInMs), soci::into(clockOutText, clockOut);
  if (sql.got_data()) {
    target.open = clockOut == soci::i_null;
    return target;
  }
  const long long since = nowMs - kNightShiftWindowMs;
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT id, date, created_ms FROM attendance_records "
                      "WHERE user_id = :u AND date < :d AND clock_out IS NULL "
                      "AND clock_in IS NOT NULL AND created_ms >= :since "
                      "ORDER BY created_ms DESC LIMIT 1",
       soci::use(userId), soci::use(today), soci::use(since));
  for (const soci::row& row : rs) {
    target.id = rowText(row, "id").value_or("");
    target.day = rowText(row, "date").value_or("");
    target.clockedInMs = rowWhole(row, "created_ms").value_or(0);
    target.open = true;
    return target;
  }
  return std::nullopt;
}

// Codes are printed in capitals; someone typing one by hand may not bother.
std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void scan(Call& call) {
  const JsonBody body = call.body();
  const std::string typed = trim(body.optionalText("staffCode").value_or(""));
  if (typed.empty()) throw badRequest("Enter or scan a staff code.");
  const std::string code = upperAscii(typed);
  const std::int64_t nowMs = call.nowMs();
  const std::string stamp = isoLocal(nowMs);
  const std::string day = localDay(nowMs);

  nlohmann::json answer;
  call.db().write([&](soci::session& sql) {
    std::string userId;
    std::string name;
    std::string staffCode;
    int active = 0;
    sql << "SELECT id, name, staff_code, active FROM users "
           "WHERE staff_code = :c AND deleted_at IS NULL",
        soci::use(code), soci::into(userId), soci::into(name), soci::into(staffCode),
        soci::into(active);
    if (!sql.got_data()) throw HttpError(404, "No staff member has the code " + typed + ".");
    if (active == 0) throw forbidden("This account has been deactivated.");

    const Policy policy = loadPolicy(sql);
    const auto target = scanTarget(sql, userId, day, nowMs);
    std::string action;
    std::string recordId;
    if (!target) {
      recordId = newId();
      const int late = isLateClockIn(stamp, policy) ? 1 : 0;
      const long long createdMs = nowMs;
      sql << "INSERT INTO attendance_records (id, user_id, date, clock_in, late, "
             "early_departure, staff_name, staff_code, created_ms) "
             "VALUES (:id, :u, :d, :ci, :l, 0, :n, :c, :cm)",
          soci::use(recordId), soci::use(userId), soci::use(day), soci::use(stamp), soci::use(late),
          soci::use(name), soci::use(staffCode), soci::use(createdMs);
      action = "IN";
    } else if (target->open) {
      // A badge held to the reader twice, or scanned again by someone unsure it worked, is not
      // a clock-out.
      if (nowMs - target->clockedInMs < kRepeatScanMs) {
        throw conflict("Already scanned \u2014 wait a minute before scanning again.");
      }
      recordId = target->id;
      const int early = isEarlyClockOut(target->day, stamp, policy) ? 1 : 0;
      sql << "UPDATE attendance_records SET clock_out = :co, early_departure = :e WHERE id = :id",
          soci::use(stamp), soci::use(early), soci::use(recordId);
      action = "OUT";
    } else {
      throw conflict(name + " has already clocked in and out today.");
    }
    const auto record = findRecord(sql, recordId);
    const bool flagged =
        action == "IN" ? (*record)["late"] == true : (*record)["earlyDeparture"] == true;
    // The entry is the scanned person's; whoever is signed in at the station only ran it.
    call.logAs(sql, userId, name, action == "IN" ? "ATTENDANCE_CLOCK_IN" : "ATTENDANCE_CLOCK_OUT",
               name + " (" + staffCode + ")" +
                   (flagged ? (action == "IN" ? ", late" : ", left early") : "") +
                   "; at the till: " + call.user().name + " (" + call.user().staffCode + ")");
    answer = {{"action", action},
              {"staff", {{"id", userId}, {"name", name}, {"staffCode", staffCode}}},
              {"record", *record}};
  });
  call.reply(answer);
}

void listAttendance(Call& call) {
  nlohmann::json records = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    soci::rowset<soci::row> rs =
        (sql.prepare << std::string("SELECT ") + kRecordColumns +
                            " FROM attendance_records ORDER BY date DESC, created_ms DESC, id "
                            "LIMIT 100");
    for (const soci::row& row : rs) records.push_back(recordJson(row));
  });
  call.reply({{"records", records}});
}

}  // namespace

void registerScanRoutes(Routes& routes) {
  routes.post("/api/attendance/scan", access::frontOfHouse(), scan);
  routes.get("/api/attendance", access::managers(), listAttendance);
}

}  // namespace orvanta::server::attendance
