#include "shift_link.h"
#include "shift_records.h"

#include <orvanta/numbers.h>
#include <orvanta/tender.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include "row_values.h"

#include <string>

namespace orvanta::server {

namespace {

constexpr int kMaxListedShifts = 500;

std::string requireTerminal(const Call& call) {
  const auto terminal = call.terminalId();
  if (!terminal || terminal->empty()) throw badRequest("This till has no terminal id.");
  return *terminal;
}

// A required amount that may be 0.
double readAmount(const JsonBody& body, const char* key) {
  const std::string label = fieldLabel(key);
  if (!body.hasValue(key)) throw badRequest(label + " is required.");
  return orvanta::round2(*body.optionalAmount(key, label));
}

// The shift a till works on by id: 404, or 409 when closed or kept by another till.
shifts::ShiftState workableShift(soci::session& sql, const std::string& id,
                                 const std::string& terminal, const char* closedMessage) {
  const auto state = shifts::shiftState(sql, id);
  if (!state) throw notFound("Shift");
  if (state->status != "OPEN") throw conflict(closedMessage);
  if (state->terminalId != terminal) throw conflict("This shift belongs to another till.");
  return *state;
}

void openShift(Call& call) {
  const std::string terminal = requireTerminal(call);
  const double openingFloat = readAmount(call.body(), "openingFloat");
  const CurrentUser& user = call.user();
  const std::string id = newId();
  const long long openedMs = call.nowMs();
  const std::string openedAt = isoLocal(openedMs);
  nlohmann::json shift = call.db().write([&](soci::session& sql) {
    if (sales::openShiftOf(sql, terminal)) throw conflict("A shift is already open on this till.");
    sql << "INSERT INTO shifts (id, terminal_id, status, opened_by_id, opened_by_name, "
           "opened_at, opened_ms, opening_float) VALUES (:id, :term, 'OPEN', :uid, :uname, :at, "
           ":ms, :float)",
        soci::use(id), soci::use(terminal), soci::use(user.id), soci::use(user.name),
        soci::use(openedAt), soci::use(openedMs), soci::use(openingFloat);
    call.log(sql, "SHIFT_OPENED", "Opening float " + formatFixed2(openingFloat));
    return *shifts::loadShift(sql, id);
  });
  call.reply({{"shift", std::move(shift)}}, 201);
}

void currentShift(Call& call) {
  const auto terminal = call.terminalId();
  nlohmann::json shift = call.db().read([&](soci::session& sql) -> nlohmann::json {
    const auto id = sales::openShiftOf(sql, terminal);
    if (!id) return nullptr;
    return *shifts::loadShift(sql, *id);
  });
  call.reply({{"shift", std::move(shift)}});
}

void addCashMovement(Call& call) {
  const std::string id = call.pathParam(1);
  const std::string terminal = requireTerminal(call);
  const JsonBody body = call.body();
  const auto type = body.optionalEnum("type", {"IN", "OUT"});
  if (!type) throw badRequest("Type must be one of IN, OUT.");
  const auto amountValue = body.json().find("amount");
  if (amountValue == body.json().end() || !amountValue->is_number()) {
    throw badRequest("Amount must be more than 0.");
  }
  const auto amount = body.optionalNumber("amount");
  if (!amount || orvanta::round2(*amount) <= 0) throw badRequest("Amount must be more than 0.");
  const double rounded = orvanta::round2(*amount);
  if (!body.hasValue("reason") || !body.json()["reason"].is_string()) {
    throw badRequest("Enter a reason for the cash movement.");
  }
  const std::string reason = body.requiredText("reason", "Enter a reason for the cash movement.");
  const CurrentUser& user = call.user();
  const std::string movementId = newId();
  const long long createdMs = call.nowMs();
  const std::string createdAt = isoLocal(createdMs);
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    workableShift(sql, id, terminal, "This shift is closed.");
    sql << "INSERT INTO shift_cash_movements (id, shift_id, movement_type, amount, reason, "
           "user_id, user_name, created_at, created_ms) VALUES (:id, :shift, :type, :amount, "
           ":reason, :uid, :uname, :at, :ms)",
        soci::use(movementId), soci::use(id), soci::use(*type), soci::use(rounded),
        soci::use(reason), soci::use(user.id), soci::use(user.name), soci::use(createdAt),
        soci::use(createdMs);
    call.log(sql, *type == "IN" ? "SHIFT_CASH_IN" : "SHIFT_CASH_OUT",
             formatFixed2(rounded) + ": " + reason);
    nlohmann::json movement = {{"id", movementId}, {"type", *type},       {"amount", rounded},
                               {"reason", reason}, {"byName", user.name}, {"createdAt", createdAt}};
    return nlohmann::json{{"movement", std::move(movement)},
                          {"shift", *shifts::loadShift(sql, id)}};
  });
  call.reply(answer, 201);
}

void closeShift(Call& call) {
  const std::string id = call.pathParam(1);
  const std::string terminal = requireTerminal(call);
  const double counted = readAmount(call.body(), "countedCash");
  const CurrentUser& user = call.user();
  const long long closedMs = call.nowMs();
  const std::string closedAt = isoLocal(closedMs);
  const std::string closedDay = localDay(closedMs);
  nlohmann::json shift = call.db().write([&](soci::session& sql) {
    const auto state = workableShift(sql, id, terminal, "This shift is already closed.");
    // The report keeps the figures of this moment: a later void does not rewrite a count.
    const shifts::ShiftFigures f = shifts::figuresOf(sql, id);
    const double expected = orvanta::expectedCash(
        {state.openingFloat, f.cashSales, f.cashRefunds, f.cashIn, f.cashOut, f.bookingCash});
    const double overShort = orvanta::round2(counted - expected);
    sql << "UPDATE shifts SET status = 'CLOSED', closed_by_id = :uid, closed_by_name = :uname, "
           "closed_at = :at, closed_ms = :ms, closed_day = :day, cash_sales = :cs, "
           "cash_refunds = :cr, cash_in = :ci, cash_out = :co, expected_cash = :ex, "
           "counted_cash = :cc, over_short = :os, card_total = :card, transfer_total = :tr, "
           "sales_count = :sc, refund_count = :rc, booking_cash = :bc WHERE id = :id",
        soci::use(user.id), soci::use(user.name), soci::use(closedAt), soci::use(closedMs),
        soci::use(closedDay), soci::use(f.cashSales), soci::use(f.cashRefunds), soci::use(f.cashIn),
        soci::use(f.cashOut), soci::use(expected), soci::use(counted), soci::use(overShort),
        soci::use(f.cardTotal), soci::use(f.transferTotal), soci::use(f.salesCount),
        soci::use(f.refundCount), soci::use(f.bookingCash), soci::use(id);
    call.log(sql, "SHIFT_CLOSED",
             "Expected " + formatFixed2(expected) + ", counted " + formatFixed2(counted) +
                 ", over/short " + formatFixed2(overShort));
    return *shifts::loadShift(sql, id);
  });
  call.reply({{"shift", std::move(shift)}});
}

std::string dayQuery(const Call& call, const char* key, const std::string& fallback) {
  const auto value = call.query(key);
  if (!value || value->empty()) return fallback;
  if (!isCalendarDay(*value)) throw badRequest("Dates must be in YYYY-MM-DD form.");
  return *value;
}

void listShifts(Call& call) {
  const std::string from = dayQuery(call, "from", "0000-01-01");
  const std::string to = dayQuery(call, "to", "9999-12-31");
  nlohmann::json list = call.db().read([&](soci::session& sql) {
    nlohmann::json out = nlohmann::json::array();
    std::vector<std::string> ids;
    {
      soci::rowset<soci::row> rs =
          (sql.prepare << "SELECT id FROM shifts WHERE status = 'CLOSED' AND closed_day >= :f "
                          "AND closed_day <= :t ORDER BY closed_ms DESC, id DESC LIMIT "
                       << kMaxListedShifts,
           soci::use(from), soci::use(to));
      for (const soci::row& row : rs) ids.push_back(rows::text(row, 0));
    }
    for (const auto& id : ids) out.push_back(*shifts::loadShift(sql, id));
    return out;
  });
  call.reply({{"shifts", std::move(list)}});
}

}  // namespace

void registerShiftRoutes(Routes& routes) {
  routes.post("/api/shifts", access::frontOfHouse(), openShift);
  routes.get("/api/shifts", access::managers(), listShifts);
  routes.get("/api/shifts/current", access::frontOfHouse(), currentShift);
  routes.post("/api/shifts/([^/]+)/cash-movements", access::frontOfHouse(), addCashMovement);
  routes.post("/api/shifts/([^/]+)/close", access::frontOfHouse(), closeShift);
}

}  // namespace orvanta::server
