#include "insights.h"

#include <orvanta/numbers.h>
#include <orvanta_server/db.h>

#include <set>

#include <cmath>

namespace orvanta::server::analytics {

namespace {

constexpr int kListSize = 10;

// A day's figures net of the returns refunded that day, as the day's net takings are: a sale
// returned the next day comes off the next day's figures.
nlohmann::json dayFigures(soci::session& sql, const std::string& day) {
  double gross = 0;
  double discounts = 0;
  long long count = 0;
  soci::indicator grossInd = soci::i_ok;
  soci::indicator discountInd = soci::i_ok;
  sql << "SELECT SUM(total), SUM(discount_amount), COUNT(*) FROM sales "
         "WHERE local_day = :d AND status = 'COMPLETED'",
      soci::use(day), soci::into(gross, grossInd), soci::into(discounts, discountInd),
      soci::into(count);
  if (grossInd == soci::i_null) gross = 0;
  if (discountInd == soci::i_null) discounts = 0;

  // Profit uses each line's cost as it was when sold.
  double margin = 0;
  soci::indicator marginInd = soci::i_ok;
  sql << "SELECT SUM(l.line_total - l.cost_price * l.quantity) FROM sale_lines l "
         "JOIN sales s ON s.id = l.sale_id WHERE s.local_day = :d AND s.status = 'COMPLETED'",
      soci::use(day), soci::into(margin, marginInd);
  if (marginInd == soci::i_null) margin = 0;

  // A refund gives back the goods' money (their share of the discount taken off, VAT and, with
  // the last units, the consumption charge added); the goods without VAT or charge, less what
  // they cost, is the profit that goes with them.
  double refunded = 0;
  double refundedTax = 0;
  double refundedCharge = 0;
  soci::indicator refundedInd = soci::i_ok;
  soci::indicator taxInd = soci::i_ok;
  soci::indicator chargeInd = soci::i_ok;
  sql << "SELECT SUM(refund_total), SUM(tax_amount), SUM(consumption_charge) FROM sale_returns "
         "WHERE local_day = :d",
      soci::use(day), soci::into(refunded, refundedInd), soci::into(refundedTax, taxInd),
      soci::into(refundedCharge, chargeInd);
  if (refundedInd == soci::i_null) refunded = 0;
  if (taxInd == soci::i_null) refundedTax = 0;
  if (chargeInd == soci::i_null) refundedCharge = 0;
  double returnedCost = 0;
  soci::indicator costInd = soci::i_ok;
  sql << "SELECT SUM(l.cost_price * rl.quantity) FROM sale_return_lines rl "
         "JOIN sale_returns r ON r.id = rl.return_id JOIN sale_lines l ON l.id = rl.sale_line_id "
         "WHERE r.local_day = :d",
      soci::use(day), soci::into(returnedCost, costInd);
  if (costInd == soci::i_null) returnedCost = 0;
  const double returnedMargin = refunded - refundedTax - refundedCharge - returnedCost;

  // Money taken for room stays that day, apart from the goods' sales.
  double rooms = 0;
  soci::indicator roomsInd = soci::i_ok;
  sql << "SELECT SUM(amount) FROM booking_payments WHERE local_day = :d", soci::use(day),
      soci::into(rooms, roomsInd);
  if (roomsInd == soci::i_null) rooms = 0;

  return {{"grossSales", round2(gross)},
          {"refunds", round2(refunded)},
          {"netSales", round2(round2(gross) - round2(refunded))},
          {"profit", round2(margin - discounts - returnedMargin)},
          {"transactionCount", count},
          {"roomTakings", round2(rooms)}};
}

// Whole values travel as JSON integers: screens write these figures as they arrive, and "3 sold"
// or "+25%" reads better than "3.0 sold" or "+25.0%".
nlohmann::json plainNumber(double value) {
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9e15) {
    return static_cast<long long>(value);
  }
  return value;
}

nlohmann::json optionalNumber(std::optional<double> value) {
  return value ? plainNumber(*value) : nlohmann::json(nullptr);
}

nlohmann::json productJson(const soci::row& row) {
  const auto last = rowText(row, "last_sold_at");
  return {{"id", rowText(row, "id").value_or("")},
          {"name", rowText(row, "name").value_or("")},
          {"qtySold", plainNumber(rowNumber(row, "qty_sold").value_or(0.0))},
          {"lastSoldAt", last ? nlohmann::json(*last) : nlohmann::json(nullptr)}};
}

}  // namespace

std::optional<double> percentChange(double before, double now) {
  if (before == 0) return std::nullopt;
  // Against the size of yesterday's figure, so that a loss turning into a smaller loss reads as
  // an improvement.
  const double change = (now - before) / std::fabs(before) * 100.0;
  return std::round(change * 10.0) / 10.0;
}

nlohmann::json overview(soci::session& sql, const std::string& today,
                        const std::string& yesterday) {
  nlohmann::json now = dayFigures(sql, today);
  nlohmann::json before = dayFigures(sql, yesterday);
  return {{"today", now},
          {"yesterday", before},
          {"percentChange",
           {{"sales", optionalNumber(percentChange(before["netSales"], now["netSales"]))},
            {"profit", optionalNumber(percentChange(before["profit"], now["profit"]))}}}};
}

nlohmann::json productInsights(soci::session& sql, const std::string& firstDay,
                               const std::string& today) {
  // Quantity sold in the window less what came back of those sales, and the last sale ever,
  // per product still in the catalogue.
  const std::string perProduct =
      "SELECT p.id, p.name, p.name_key, "
      "COALESCE((SELECT SUM(l.quantity - COALESCE((SELECT SUM(rl.quantity) "
      "  FROM sale_return_lines rl WHERE rl.sale_line_id = l.id), 0)) "
      "  FROM sale_lines l JOIN sales s ON s.id = l.sale_id "
      "  WHERE l.product_id = p.id AND s.status = 'COMPLETED' "
      "  AND s.local_day >= :first AND s.local_day <= :today), 0) AS qty_sold, "
      "(SELECT s.created_at FROM sale_lines l JOIN sales s ON s.id = l.sale_id "
      "  WHERE l.product_id = p.id AND s.status = 'COMPLETED' "
      "  ORDER BY s.created_ms DESC LIMIT 1) AS last_sold_at "
      "FROM products p";

  nlohmann::json top = nlohmann::json::array();
  std::set<std::string> topIds;
  soci::rowset<soci::row> best =
      (sql.prepare << "SELECT * FROM (" + perProduct +
                          ") x WHERE qty_sold > 0 ORDER BY qty_sold DESC, name_key, id LIMIT " +
                          std::to_string(kListSize),
       soci::use(firstDay), soci::use(today));
  for (const soci::row& row : best) {
    top.push_back(productJson(row));
    topIds.insert(top.back()["id"].get<std::string>());
  }

  // A best seller is never also advised for clearance, however few products the shop has.
  nlohmann::json slow = nlohmann::json::array();
  soci::rowset<soci::row> least =
      (sql.prepare << "SELECT * FROM (" + perProduct +
                          ") x ORDER BY qty_sold ASC, last_sold_at IS NOT NULL, last_sold_at, "
                          "name_key, id LIMIT " +
                          std::to_string(kListSize + topIds.size()),
       soci::use(firstDay), soci::use(today));
  for (const soci::row& row : least) {
    nlohmann::json product = productJson(row);
    if (topIds.count(product["id"].get<std::string>()) > 0) continue;
    if (slow.size() < static_cast<std::size_t>(kListSize)) slow.push_back(std::move(product));
  }

  nlohmann::json low = nlohmann::json::array();
  soci::rowset<soci::row> lowRows =
      (sql.prepare << "SELECT id, name, stock_qty, low_stock_threshold FROM products "
                      "WHERE unlimited_stock = 0 AND stock_qty <= low_stock_threshold "
                      "ORDER BY stock_qty, name_key, id");
  for (const soci::row& row : lowRows) {
    low.push_back(
        {{"id", rowText(row, "id").value_or("")},
         {"name", rowText(row, "name").value_or("")},
         {"stockQty", plainNumber(rowNumber(row, "stock_qty").value_or(0.0))},
         {"lowStockThreshold", plainNumber(rowNumber(row, "low_stock_threshold").value_or(0.0))}});
  }
  return {{"topProducts", top}, {"lowDemand", slow}, {"lowStock", low}};
}

}  // namespace orvanta::server::analytics
