#include "shop_days.h"

#include <orvanta_server/db.h>

namespace orvanta::server::cloud {

namespace {

constexpr std::size_t kIdsPerQuery = 200;

// "(:p0, :p1, ...)": each named apart, bound by position after the shop (":shop").
std::string placeholders(std::size_t count) {
  std::string out = "(";
  for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? ":p" : ", :p") + std::to_string(i);
  return out + ")";
}

// The query naming the day each row counts on; ids are bound after the shop.
std::string dayQuery(const std::string& sourceTable, std::size_t count) {
  if (sourceTable == "sales") {
    return "SELECT DISTINCT local_day FROM cloud_sales WHERE shop_id = :shop AND id IN " +
           placeholders(count);
  }
  if (sourceTable == "sale_payments") {
    return "SELECT DISTINCT s.local_day FROM cloud_sale_payments p JOIN cloud_sales s ON "
           "s.shop_id = p.shop_id AND s.id = p.sale_id WHERE p.shop_id = :shop AND p.id IN " +
           placeholders(count);
  }
  if (sourceTable == "sale_returns") {
    return "SELECT DISTINCT local_day FROM cloud_sale_returns WHERE shop_id = :shop AND "
           "local_day IS NOT NULL AND id IN " +
           placeholders(count);
  }
  return "";
}

}  // namespace

std::set<std::string> daysOfRows(soci::session& sql, const std::string& shopId,
                                 const std::string& sourceTable,
                                 const std::vector<std::string>& rowIds) {
  std::set<std::string> days;
  for (std::size_t first = 0; first < rowIds.size(); first += kIdsPerQuery) {
    const std::size_t count = std::min(kIdsPerQuery, rowIds.size() - first);
    const std::string query = dayQuery(sourceTable, count);
    if (query.empty()) return days;
    soci::details::prepare_temp_type prepared = (sql.prepare << query, soci::use(shopId));
    for (std::size_t i = first; i < first + count; ++i) prepared, soci::use(rowIds[i]);
    std::string day;
    soci::statement statement = (prepared, soci::into(day));
    statement.execute();
    while (statement.fetch()) days.insert(day);
  }
  return days;
}

void refreshShopDays(soci::session& sql, const std::string& shopId,
                     const std::set<std::string>& days) {
  for (const std::string& day : days) {
    long long sales = 0;
    double total = 0;
    double cash = 0;
    double card = 0;
    double transfer = 0;
    soci::indicator totalSet = soci::i_ok, cashSet = soci::i_ok, cardSet = soci::i_ok,
                    transferSet = soci::i_ok;
    sql << "SELECT COUNT(*), SUM(total), "
           "SUM(CASE WHEN split_payment = 0 AND payment_method = 'CASH' THEN total ELSE 0 END), "
           "SUM(CASE WHEN split_payment = 0 AND payment_method = 'CARD' THEN total ELSE 0 END), "
           "SUM(CASE WHEN split_payment = 0 AND payment_method = 'TRANSFER' THEN total ELSE 0 "
           "END) FROM cloud_sales WHERE shop_id = :shop AND local_day = :day "
           "AND status <> 'VOIDED'",
        soci::use(shopId), soci::use(day), soci::into(sales), soci::into(total, totalSet),
        soci::into(cash, cashSet), soci::into(card, cardSet), soci::into(transfer, transferSet);
    if (totalSet == soci::i_null) total = cash = card = transfer = 0;

    // A split sale counts under each part's method, at what the part paid of the total.
    soci::rowset<soci::row> parts =
        (sql.prepare << "SELECT p.method AS method, SUM(p.applied_amount) AS paid "
                        "FROM cloud_sale_payments p JOIN cloud_sales s ON s.shop_id = p.shop_id "
                        "AND s.id = p.sale_id WHERE s.shop_id = :shop AND s.local_day = :day "
                        "AND s.status = 'COMPLETED' AND s.split_payment = 1 GROUP BY p.method",
         soci::use(shopId), soci::use(day));
    for (const soci::row& row : parts) {
      const std::string method = rowText(row, "method").value_or("");
      const double paid = rowNumber(row, "paid").value_or(0);
      if (method == "CASH") cash += paid;
      if (method == "CARD") card += paid;
      if (method == "TRANSFER") transfer += paid;
    }

    long long refundCount = 0;
    double refunds = 0;
    soci::indicator refundsSet = soci::i_ok;
    sql << "SELECT COUNT(*), SUM(refund_total) FROM cloud_sale_returns "
           "WHERE shop_id = :shop AND local_day = :day",
        soci::use(shopId), soci::use(day), soci::into(refundCount), soci::into(refunds, refundsSet);
    if (refundsSet == soci::i_null) refunds = 0;

    sql << "DELETE FROM cloud_shop_days WHERE shop_id = :shop AND local_day = :day",
        soci::use(shopId), soci::use(day);
    if (sales == 0 && refundCount == 0) continue;
    sql << "INSERT INTO cloud_shop_days (shop_id, local_day, sales, total, refund_count, refunds, "
           "cash, card, transfer) VALUES (:shop, :day, :sales, :total, :refund_count, :refunds, "
           ":cash, :card, :transfer)",
        soci::use(shopId), soci::use(day), soci::use(sales), soci::use(total),
        soci::use(refundCount), soci::use(refunds), soci::use(cash), soci::use(card),
        soci::use(transfer);
  }
}

}  // namespace orvanta::server::cloud
