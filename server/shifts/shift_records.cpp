#include "shift_records.h"

#include "row_values.h"

#include <orvanta/numbers.h>
#include <orvanta/tender.h>

namespace orvanta::server::shifts {

namespace {

void add(double& figure, double amount) {
  figure = orvanta::round2(figure + orvanta::round2(amount));
}

nlohmann::json movementsOf(soci::session& sql, const std::string& shiftId) {
  nlohmann::json list = nlohmann::json::array();
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT id, movement_type, amount, reason, user_name, created_at "
                      "FROM shift_cash_movements WHERE shift_id = :id ORDER BY created_ms, id",
       soci::use(shiftId));
  for (const soci::row& row : rs) {
    list.push_back({{"id", rows::text(row, 0)},
                    {"type", rows::text(row, 1)},
                    {"amount", rows::number(row, 2)},
                    {"reason", rows::text(row, 3)},
                    {"byName", rows::text(row, 4)},
                    {"createdAt", rows::text(row, 5)}});
  }
  return list;
}

}  // namespace

ShiftFigures figuresOf(soci::session& sql, const std::string& shiftId) {
  ShiftFigures out;
  // One row per kind of money: sales paid one way, split parts, refunds, movements.
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT 'SALE', payment_method, COUNT(*), SUM(total) FROM sales "
                      "WHERE shift_id = :s1 AND status = 'COMPLETED' AND split_payment = 0 "
                      "GROUP BY payment_method "
                      "UNION ALL SELECT 'SPLIT', 'ALL', COUNT(*), 0 FROM sales "
                      "WHERE shift_id = :s2 AND status = 'COMPLETED' AND split_payment = 1 "
                      "UNION ALL SELECT 'PART', p.method, 0, SUM(p.applied_amount) "
                      "FROM sale_payments p JOIN sales s ON s.id = p.sale_id "
                      "WHERE s.shift_id = :s3 AND s.status = 'COMPLETED' GROUP BY p.method "
                      "UNION ALL SELECT 'REFUND', refund_method, COUNT(*), SUM(refund_total) "
                      "FROM sale_returns WHERE shift_id = :s4 GROUP BY refund_method "
                      "UNION ALL SELECT 'MOVE', movement_type, COUNT(*), SUM(amount) "
                      "FROM shift_cash_movements WHERE shift_id = :s5 GROUP BY movement_type "
                      "UNION ALL SELECT 'ROOM', method, COUNT(*), SUM(amount) "
                      "FROM booking_payments WHERE shift_id = :s6 GROUP BY method",
       soci::use(shiftId), soci::use(shiftId), soci::use(shiftId), soci::use(shiftId),
       soci::use(shiftId), soci::use(shiftId));
  for (const soci::row& row : rs) {
    const std::string kind = rows::text(row, 0);
    const std::string method = rows::text(row, 1);
    const long long count = rows::whole(row, 2);
    const double sum = rows::isNull(row, 3) ? 0.0 : rows::number(row, 3);
    if (kind == "SALE" || kind == "PART") {
      if (kind == "SALE") out.salesCount += count;
      if (method == "CASH") add(out.cashSales, sum);
      if (method == "CARD") add(out.cardTotal, sum);
      if (method == "TRANSFER") add(out.transferTotal, sum);
    } else if (kind == "SPLIT") {
      out.salesCount += count;
    } else if (kind == "REFUND") {
      out.refundCount += count;
      if (method == "CASH") add(out.cashRefunds, sum);
      if (method == "CARD") add(out.cardTotal, -sum);
      if (method == "TRANSFER") add(out.transferTotal, -sum);
    } else if (kind == "MOVE") {
      add(method == "IN" ? out.cashIn : out.cashOut, sum);
    } else if (kind == "ROOM") {
      if (method == "CASH") add(out.bookingCash, sum);
      if (method == "CARD") add(out.cardTotal, sum);
      if (method == "TRANSFER") add(out.transferTotal, sum);
    }
  }
  return out;
}

std::optional<ShiftState> shiftState(soci::session& sql, const std::string& shiftId) {
  ShiftState state;
  sql << "SELECT terminal_id, status, opening_float FROM shifts WHERE id = :id", soci::use(shiftId),
      soci::into(state.terminalId), soci::into(state.status), soci::into(state.openingFloat);
  if (!sql.got_data()) return std::nullopt;
  return state;
}

std::optional<nlohmann::json> loadShift(soci::session& sql, const std::string& shiftId) {
  std::optional<nlohmann::json> shift;
  soci::rowset<soci::row> rs =
      (sql.prepare
           << "SELECT id, terminal_id, status, opened_at, opened_by_name, closed_at, "
              "closed_by_name, opening_float, cash_sales, cash_refunds, cash_in, "
              "cash_out, expected_cash, counted_cash, over_short, card_total, "
              "transfer_total, sales_count, refund_count, booking_cash, opened_by_id FROM shifts "
              "WHERE id = :id",
       soci::use(shiftId));
  for (const soci::row& row : rs) {
    using namespace rows;
    const bool open = text(row, 2) == "OPEN";
    ShiftFigures figures;
    double expected = 0;
    if (open) {
      figures = figuresOf(sql, shiftId);
      expected = orvanta::expectedCash({number(row, 7), figures.cashSales, figures.cashRefunds,
                                        figures.cashIn, figures.cashOut, figures.bookingCash});
    } else {
      figures = {number(row, 8),  number(row, 9),  number(row, 10), number(row, 11),
                 number(row, 15), number(row, 16), whole(row, 17),  whole(row, 18)};
      // Shifts closed before rooms were paid at the till kept no figure for them.
      figures.bookingCash = isNull(row, 19) ? 0.0 : number(row, 19);
      expected = number(row, 12);
    }
    shift = nlohmann::json{{"id", text(row, 0)},
                           {"terminalId", text(row, 1)},
                           {"status", text(row, 2)},
                           {"openedAt", text(row, 3)},
                           {"openedByName", text(row, 4)},
                           {"openedById", textOrNull(row, 20)},
                           {"closedAt", textOrNull(row, 5)},
                           {"closedByName", textOrNull(row, 6)},
                           {"openingFloat", number(row, 7)},
                           {"cashSales", figures.cashSales},
                           {"cashRefunds", figures.cashRefunds},
                           {"bookingCash", figures.bookingCash},
                           {"cashIn", figures.cashIn},
                           {"cashOut", figures.cashOut},
                           {"expectedCash", expected},
                           {"countedCash", numberOrNull(row, 13)},
                           {"overShort", numberOrNull(row, 14)},
                           {"cardTotal", figures.cardTotal},
                           {"transferTotal", figures.transferTotal},
                           {"salesCount", figures.salesCount},
                           {"refundCount", figures.refundCount},
                           {"movements", nlohmann::json::array()}};
  }
  if (shift) (*shift)["movements"] = movementsOf(sql, shiftId);
  return shift;
}

}  // namespace orvanta::server::shifts
