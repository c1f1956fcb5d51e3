/*
 * Keeps the pay side of staff records for admins: an HR profile per person and a list of payments.
 * Handlers check the request body first, then open the database and call requireLiveAccount, so a
 * deleted or unknown person gives a 404 before anything is stored. Both writers read the row back
 * through the same JSON builders that the getters use, so the reply to a change has the shape of a
 * later read. The balance owed is not stored; it is added up from the payments on each listing.
 */
#include "staff_records.h"
#include "staff_routes.h"

#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta/numbers.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <orvanta/numbers.h>

#include <array>
#include <vector>

namespace orvanta::server::staff {

namespace {

// Text members of the HR record: JSON key and column.
constexpr std::array<std::pair<const char*, const char*>, 7> kProfileTexts = {{
    {"phone", "phone"},
    {"address", "address"},
    {"guarantorName", "guarantor_name"},
    {"guarantorPhone", "guarantor_phone"},
    {"guarantorAddress", "guarantor_address"},
    {"guarantorRelationship", "guarantor_relationship"},
    {"employmentDate", "employment_date"},
}};

// A null column becomes a JSON null rather than an empty string, so the client can tell a value
// that was not filled in from text.
nlohmann::json textOrNull(const soci::row& row, const std::string& column) {
  auto value = rowText(row, column);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json profileJson(const soci::row& row) {
  nlohmann::json profile = {{"userId", rowText(row, "user_id").value_or("")}};
  for (const auto& [key, column] : kProfileTexts) profile[key] = textOrNull(row, column);
  const auto salary = rowNumber(row, "salary");
  profile["salary"] = salary ? nlohmann::json(*salary) : nlohmann::json(nullptr);
  profile["salaryFrequency"] = textOrNull(row, "salary_frequency");
  profile["updatedAt"] = rowText(row, "updated_at").value_or("");
  return profile;
}

// Gives a JSON null when the person has no profile row yet, which the client then sees as the
// profile itself.
nlohmann::json loadProfile(soci::session& sql, const std::string& userId) {
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT * FROM staff_profiles WHERE user_id = :id", soci::use(userId));
  for (const soci::row& row : rs) return profileJson(row);
  return nullptr;
}

void getStaffProfile(Call& call) {
  const std::string userId = call.pathParam(1);
  nlohmann::json profile;
  call.db().read([&](soci::session& sql) {
    // Without this check an unknown id would look like a person whose profile is still empty,
    // since loadProfile gives null for both.
    requireLiveAccount(sql, userId);
    profile = loadProfile(sql, userId);
  });
  call.reply({{"profile", profile}});
}

// An upsert: members left out of the body keep what is stored, members sent as null clear it.
void updateStaffProfile(Call& call) {
  const std::string userId = call.pathParam(1);
  const JsonBody body = call.body();

  // A column the request named, with its new text; no text means the column is set to NULL.
  // Columns the request left out get no entry at all.
  struct Change {
    const char* column;
    std::optional<std::string> text;
  };
  std::vector<Change> texts;
  for (const auto& [key, column] : kProfileTexts) {
    if (body.has(key)) texts.push_back({column, body.optionalTrimmedText(key)});
  }
  for (const Change& change : texts) {
    if (std::string_view(change.column) == "employment_date" && change.text &&
        !parseIsoTime(*change.text)) {
      throw badRequest("Employment date must be an ISO-8601 date, e.g. 2025-03-07.");
    }
  }
  // Whether the member was sent is kept apart from its value: a missing salary and a null one both
  // read as no value, but only the null one may clear the column.
  const bool setSalary = body.has("salary");
  const auto salaryValue = body.optionalNumber("salary");
  if (salaryValue && *salaryValue < 0) throw badRequest("Salary can't be negative.");
  const std::optional<double> salary =
      salaryValue ? std::optional(round2(*salaryValue)) : std::nullopt;
  const bool setFrequency = body.has("salaryFrequency");
  const auto frequency = body.optionalEnum("salaryFrequency", {"MONTHLY", "WEEKLY", "DAILY"});
  const std::string now = isoLocal(call.nowMs());

  nlohmann::json profile;
  call.db().write([&](soci::session& sql) {
    const StaffAccount account = requireLiveAccount(sql, userId);
    int exists = 0;
    sql << "SELECT COUNT(*) FROM staff_profiles WHERE user_id = :id", soci::use(userId),
        soci::into(exists);
    // A first save makes a bare row, because the updates below would otherwise match nothing and
    // the values would be lost without an error.
    if (exists == 0) {
      sql << "INSERT INTO staff_profiles (user_id, updated_at) VALUES (:id, :u)", soci::use(userId),
          soci::use(now);
    }
    // Column names come from the fixed table above, never from the request.
    for (const Change& change : texts) {
      sql << "UPDATE staff_profiles SET " + std::string(change.column) +
                 " = :v WHERE user_id = :id",
          soci::use(change.text), soci::use(userId);
    }
    if (setSalary) {
      sql << "UPDATE staff_profiles SET salary = :v WHERE user_id = :id", soci::use(salary),
          soci::use(userId);
    }
    if (setFrequency) {
      sql << "UPDATE staff_profiles SET salary_frequency = :v WHERE user_id = :id",
          soci::use(frequency), soci::use(userId);
    }
    // The time is set even when the body named no member to change.
    sql << "UPDATE staff_profiles SET updated_at = :u WHERE user_id = :id", soci::use(now),
        soci::use(userId);
    call.log(sql, "STAFF_PROFILE_UPDATED", account.name + " (" + account.staffCode + ")");
    profile = loadProfile(sql, userId);
  });
  call.reply({{"profile", profile}});
}

nlohmann::json paymentJson(const soci::row& row) {
  return {{"id", rowText(row, "id").value_or("")},
          {"userId", rowText(row, "user_id").value_or("")},
          {"type", rowText(row, "type").value_or("")},
          {"amount", rowNumber(row, "amount").value_or(0.0)},
          {"note", textOrNull(row, "note")},
          {"recordedByName", rowText(row, "recorded_by_name").value_or("")},
          {"createdAt", rowText(row, "created_at").value_or("")}};
}

void recordStaffPayment(Call& call) {
  const JsonBody body = call.body();
  const auto userId = body.optionalTrimmedText("userId");
  if (!userId) throw badRequest("Choose a staff member.");
  const auto type = body.optionalEnum("type", {"SALARY", "LOAN", "DEBT", "ADVANCE", "REPAYMENT"});
  if (!type) throw badRequest("Type must be one of SALARY, LOAN, DEBT, ADVANCE, REPAYMENT.");
  const auto amountValue = body.optionalNumber("amount");
  // The test is on the rounded amount, so a sum too small to survive rounding is refused instead
  // of being stored as zero.
  if (!amountValue || round2(*amountValue) <= 0) throw badRequest("Enter a valid amount.");
  const double amount = round2(*amountValue);
  const auto note = body.optionalTrimmedText("note");

  const std::string id = newId();
  // The text form is what clients are shown; the milliseconds below give the list its order.
  const std::string createdAt = isoLocal(call.nowMs());
  const long long createdMs = call.nowMs();
  const std::string recordedById = call.user().id;
  // The recorder's name is stored beside the id, so a listing can show it without a look into the
  // users table.
  const std::string recordedByName = call.user().name;

  nlohmann::json payment;
  call.db().write([&](soci::session& sql) {
    const StaffAccount account = requireLiveAccount(sql, *userId);
    sql << "INSERT INTO staff_payments (id, user_id, type, amount, note, recorded_by_id, "
           "recorded_by_name, created_at, created_ms) VALUES (:id, :u, :t, :a, :n, :rbi, :rbn, "
           ":ca, :cm)",
        soci::use(id), soci::use(*userId), soci::use(*type), soci::use(amount), soci::use(note),
        soci::use(recordedById), soci::use(recordedByName), soci::use(createdAt),
        soci::use(createdMs);
    call.log(sql, "STAFF_PAYMENT_RECORDED",
             *type + " " + formatFixed2(amount) + " for " + account.name + " (" +
                 account.staffCode + ")");
    soci::rowset<soci::row> rs =
        (sql.prepare << "SELECT * FROM staff_payments WHERE id = :id", soci::use(id));
    for (const soci::row& row : rs) payment = paymentJson(row);
  });
  call.reply({{"payment", payment}}, 201);
}

void listStaffPayments(Call& call) {
  const std::string userId = call.pathParam(1);
  nlohmann::json payments = nlohmann::json::array();
  double owed = 0;
  call.db().read([&](soci::session& sql) {
    requireLiveAccount(sql, userId);
    // The id breaks ties between payments made in the same millisecond, so the order stays the
    // same from one call to the next.
    soci::rowset<soci::row> rs = (sql.prepare << "SELECT * FROM staff_payments WHERE user_id = :id "
                                                 "ORDER BY created_ms DESC, id",
                                  soci::use(userId));
    for (const soci::row& row : rs) {
      nlohmann::json payment = paymentJson(row);
      // Type and amount are copied out before the payment is moved into the list.
      const std::string type = payment["type"];
      const double amount = payment["amount"];
      // Loans, debts and advances raise what the person owes, repayments lower it and salary
      // leaves it alone. A loan of 500, an advance of 200, a salary of 1000 and a repayment of 150
      // give 500 + 200 - 150 = 550. More repaid than lent gives a negative balance.
      if (type == "LOAN" || type == "DEBT" || type == "ADVANCE") owed += amount;
      if (type == "REPAYMENT") owed -= amount;
      payments.push_back(std::move(payment));
    }
  });
  call.reply({{"payments", payments}, {"balanceOwed", round2(owed)}});
}

}  // namespace

void registerPayrollRoutes(Routes& routes) {
  routes.get("/api/payroll/profile/([^/]+)", access::admins(), getStaffProfile);
  routes.put("/api/payroll/profile/([^/]+)", access::admins(), updateStaffProfile);
  routes.get("/api/payroll/payments/([^/]+)", access::admins(), listStaffPayments);
  routes.post("/api/payroll/payments", access::admins(), recordStaffPayment);
}

}  // namespace orvanta::server::staff
