#include "z_report.h"

#include "row_values.h"

#include <orvanta/numbers.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::sales {

namespace {

nlohmann::json byMethod() {
  return {{"CASH", 0.0}, {"CARD", 0.0}, {"TRANSFER", 0.0}};
}

void add(nlohmann::json& totals, const std::string& method, double amount) {
  totals[method] = orvanta::round2(totals[method].get<double>() + orvanta::round2(amount));
}

}  // namespace

void zReport(Call& call) {
  // Any past day can be taken again: after midnight the cashier still closes yesterday.
  const auto asked = call.query("date");
  if (asked && !asked->empty() && !isCalendarDay(*asked))
    throw badRequest("Dates must be in YYYY-MM-DD form.");
  const std::string today = asked && !asked->empty() ? *asked : localDay(call.nowMs());
  nlohmann::json totals = byMethod();
  nlohmann::json refundTotals = byMethod();
  nlohmann::json bookingTotals = byMethod();
  double booked = 0;
  long long bookingPayments = 0;
  double gross = 0;
  double refunded = 0;
  long long count = 0;
  long long voids = 0;
  long long refunds = 0;
  call.db().read([&](soci::session& sql) {
    // A split sale counts each part under its own method: what the part paid of the total.
    soci::rowset<soci::row> sales =
        (sql.prepare
             << "SELECT payment_method, status, COUNT(*), SUM(total) FROM sales "
                "WHERE local_day = :d AND split_payment = 0 GROUP BY payment_method, status "
                "UNION ALL "
                "SELECT p.method, 'PART', 0, SUM(p.applied_amount) FROM sale_payments p "
                "JOIN sales s ON s.id = p.sale_id WHERE s.local_day = :d2 "
                "AND s.status = 'COMPLETED' GROUP BY p.method "
                "UNION ALL "
                "SELECT 'SPLIT', status, COUNT(*), SUM(total) FROM sales "
                "WHERE local_day = :d3 AND split_payment = 1 GROUP BY status",
         soci::use(today), soci::use(today), soci::use(today));
    for (const soci::row& row : sales) {
      const std::string method = rows::text(row, 0);
      const std::string status = rows::text(row, 1);
      if (status == "VOIDED") {
        voids += rows::whole(row, 2);
        continue;
      }
      const double sum = orvanta::round2(rows::number(row, 3));
      if (status == "PART" || method != "SPLIT") add(totals, method, sum);
      if (status != "PART") {
        gross = orvanta::round2(gross + sum);
        count += rows::whole(row, 2);
      }
    }
    soci::rowset<soci::row> returns =
        (sql.prepare << "SELECT refund_method, COUNT(*), SUM(refund_total) FROM sale_returns "
                        "WHERE local_day = :d GROUP BY refund_method",
         soci::use(today));
    for (const soci::row& row : returns) {
      const double sum = orvanta::round2(rows::number(row, 2));
      add(refundTotals, rows::text(row, 0), sum);
      refunded = orvanta::round2(refunded + sum);
      refunds += rows::whole(row, 1);
    }
    // Room stays count on the day their money was taken, whenever the stay was booked.
    soci::rowset<soci::row> stays =
        (sql.prepare << "SELECT method, COUNT(*), SUM(amount) FROM booking_payments "
                        "WHERE local_day = :d GROUP BY method",
         soci::use(today));
    for (const soci::row& row : stays) {
      const double sum = orvanta::round2(rows::number(row, 2));
      add(bookingTotals, rows::text(row, 0), sum);
      booked = orvanta::round2(booked + sum);
      bookingPayments += rows::whole(row, 1);
    }
  });
  call.reply({{"date", today},
              {"grossTotal", gross},
              {"totals", totals},
              {"transactionCount", count},
              {"voidCount", voids},
              {"refundCount", refunds},
              {"refundTotal", refunded},
              {"refundTotals", refundTotals},
              {"bookingCount", bookingPayments},
              {"bookingTotal", booked},
              {"bookingTotals", bookingTotals},
              {"netTotal", orvanta::round2(gross - refunded + booked)}});
}

}  // namespace orvanta::server::sales
