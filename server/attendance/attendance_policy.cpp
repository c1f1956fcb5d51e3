#include "attendance_routes.h"

#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::attendance {

namespace {

constexpr const char* kTimeFormMessage = "Times must be in HH:mm form, e.g. 08:00.";

nlohmann::json policyJson(const Policy& policy) {
  return {{"resumptionTime", policy.resumptionTime},
          {"checkoutTime", policy.checkoutTime},
          {"lateGraceMinutes", policy.lateGraceMinutes}};
}

std::optional<std::string> timeMember(const JsonBody& body, const char* key) {
  auto text = body.optionalText(key);
  if (!text) return std::nullopt;
  const std::string trimmed = trim(*text);
  if (!minutesOfDay(trimmed)) throw badRequest(kTimeFormMessage);
  return trimmed;
}

void getPolicy(Call& call) {
  const Policy policy = call.db().read([](soci::session& sql) { return loadPolicy(sql); });
  call.reply({{"policy", policyJson(policy)}});
}

// Members left out keep their stored values.
void updatePolicy(Call& call) {
  const JsonBody body = call.body();
  const auto resumption = timeMember(body, "resumptionTime");
  const auto checkout = timeMember(body, "checkoutTime");
  const auto grace = body.optionalWhole("lateGraceMinutes");
  if (grace && (*grace < 0 || *grace > 600)) {
    throw badRequest("Grace must be a whole number of minutes from 0 to 600.");
  }
  const std::string now = isoLocal(call.nowMs());

  Policy policy;
  call.db().write([&](soci::session& sql) {
    policy = loadPolicy(sql);
    if (resumption) policy.resumptionTime = *resumption;
    if (checkout) policy.checkoutTime = *checkout;
    if (grace) policy.lateGraceMinutes = *grace;

    int rows = 0;
    sql << "SELECT COUNT(*) FROM attendance_policy", soci::into(rows);
    if (rows == 0) {
      const std::string id = newId();
      sql << "INSERT INTO attendance_policy (id, resumption_time, checkout_time, "
             "late_grace_minutes, updated_at) VALUES (:id, :r, :c, :g, :u)",
          soci::use(id), soci::use(policy.resumptionTime), soci::use(policy.checkoutTime),
          soci::use(policy.lateGraceMinutes), soci::use(now);
    } else {
      sql << "UPDATE attendance_policy SET resumption_time = :r, checkout_time = :c, "
             "late_grace_minutes = :g, updated_at = :u",
          soci::use(policy.resumptionTime), soci::use(policy.checkoutTime),
          soci::use(policy.lateGraceMinutes), soci::use(now);
    }
    call.log(sql, "ATTENDANCE_POLICY_UPDATED",
             policy.resumptionTime + "-" + policy.checkoutTime + ", grace " +
                 std::to_string(policy.lateGraceMinutes) + " min");
  });
  call.reply({{"policy", policyJson(policy)}});
}

}  // namespace

Policy loadPolicy(soci::session& sql) {
  Policy policy;
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT resumption_time, checkout_time, late_grace_minutes "
                      "FROM attendance_policy ORDER BY updated_at DESC LIMIT 1");
  for (const soci::row& row : rs) {
    policy.resumptionTime = rowText(row, "resumption_time").value_or(policy.resumptionTime);
    policy.checkoutTime = rowText(row, "checkout_time").value_or(policy.checkoutTime);
    policy.lateGraceMinutes = rowWhole(row, "late_grace_minutes").value_or(0);
  }
  return policy;
}

void registerPolicyRoutes(Routes& routes) {
  routes.get("/api/attendance/policy", access::managers(), getPolicy);
  routes.put("/api/attendance/policy", access::managers(), updatePolicy);
}

}  // namespace orvanta::server::attendance
