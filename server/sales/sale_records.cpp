#include "sale_records.h"

#include "row_values.h"
#include "split_payments.h"

#include <cmath>
#include <map>
#include <vector>

#include <orvanta/numbers.h>

namespace orvanta::server::sales {

namespace {

std::string saleColumns(const SaleTables& t) {
  return std::string(
             "s.id, s.created_at, s.cashier_name, s.cashier_staff_code, s.terminal_id, "
             "CASE WHEN s.split_payment = 1 THEN 'SPLIT' ELSE s.payment_method END, "
             "s.transfer_bank, s.amount_tendered, s.change_due, s.subtotal, s.discount_amount, "
             "s.applied_discount_rule, s.tax_rate, s.tax_amount, s.consumption_charge, s.total, "
             "s.prescription_ref, s.held_sale_id, s.status, s.voided_at, s.voided_by_name, "
             "(SELECT COUNT(*) FROM ") +
         t.returns + " r WHERE r.sale_id = s.id" + t.sameShop("r", "s") +
         "), (SELECT SUM(r.refund_total) FROM " + t.returns + " r WHERE r.sale_id = s.id" +
         t.sameShop("r", "s") + "), s.split_payment";
}

nlohmann::json saleJson(const soci::row& row) {
  using namespace rows;
  return {{"id", text(row, 0)},
          {"createdAt", text(row, 1)},
          {"cashier", {{"name", text(row, 2)}, {"staffCode", textOrNull(row, 3)}}},
          {"cashierName", text(row, 2)},
          {"terminalId", textOrNull(row, 4)},
          {"paymentMethod", text(row, 5)},
          {"transferBank", textOrNull(row, 6)},
          {"amountTendered", numberOrNull(row, 7)},
          {"changeDue", numberOrNull(row, 8)},
          {"subtotal", number(row, 9)},
          {"discountAmount", number(row, 10)},
          {"appliedDiscountRule", textOrNull(row, 11)},
          {"taxRate", number(row, 12)},
          {"taxAmount", number(row, 13)},
          {"consumptionCharge", number(row, 14)},
          {"total", number(row, 15)},
          {"prescriptionRef", textOrNull(row, 16)},
          {"heldSaleId", textOrNull(row, 17)},
          {"status", text(row, 18)},
          {"voidedAt", textOrNull(row, 19)},
          {"voidedByName", textOrNull(row, 20)},
          {"hasReturns", whole(row, 21) > 0},
          {"refundedTotal", isNull(row, 22) ? 0.0 : orvanta::round2(number(row, 22))},
          {"payments", nlohmann::json::array()},
          {"items", nlohmann::json::array()}};
}

nlohmann::json lineJson(const soci::row& row) {
  using namespace rows;
  return {{"productId", textOrNull(row, 1)},
          {"name", text(row, 2)},
          {"unitPrice", number(row, 3)},
          {"quantity", quantityJson(number(row, 4))},
          {"lineTotal", number(row, 5)},
          {"id", text(row, 6)},
          {"returnedQuantity", quantityJson(number(row, 7))}};
}

std::string lineColumns(const SaleTables& t) {
  return std::string(
             "l.sale_id, l.product_id, l.name, l.unit_price, l.quantity, l.line_total, l.id, "
             "(SELECT COALESCE(SUM(rl.quantity), 0) FROM ") +
         t.returnLines + " rl WHERE rl.sale_line_id = l.id" + t.sameShop("rl", "l") + ")";
}

// The parts of the split sales in `list` (few: most sales are paid one way).
void addPayments(soci::session& sql, nlohmann::json& list, const std::vector<bool>& split,
                 const SaleTables& tables, const std::string& shopId) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (split[i]) {
      list[i]["payments"] = storedPayments(sql, list[i]["id"].get<std::string>(), tables, shopId);
    }
  }
}

}  // namespace

nlohmann::json quantityJson(double quantity) {
  if (std::trunc(quantity) == quantity && std::fabs(quantity) < 9e15) {
    return static_cast<long long>(quantity);
  }
  return quantity;
}

std::optional<nlohmann::json> loadSale(soci::session& sql, const std::string& id) {
  std::optional<nlohmann::json> sale;
  {
    soci::rowset<soci::row> rs =
        (sql.prepare << "SELECT " << saleColumns(kOwnSales) << " FROM sales s WHERE s.id = :id",
         soci::use(id));
    for (const soci::row& row : rs) {
      sale = saleJson(row);
      if (rows::flag(row, 23)) (*sale)["payments"] = storedPayments(sql, id);
    }
  }
  if (!sale) return sale;
  soci::rowset<soci::row> lines =
      (sql.prepare << "SELECT " << lineColumns(kOwnSales)
                   << " FROM sale_lines l WHERE l.sale_id = :id ORDER BY l.line_no",
       soci::use(id));
  for (const soci::row& row : lines) (*sale)["items"].push_back(lineJson(row));
  return sale;
}

nlohmann::json loadSalesBetween(soci::session& sql, const std::string& fromDay,
                                const std::string& toDay) {
  return loadSalesBetween(sql, kOwnSales, {}, fromDay, toDay);
}

nlohmann::json loadSalesBetween(soci::session& sql, const SaleTables& tables,
                                const std::string& shopId, const std::string& fromDay,
                                const std::string& toDay) {
  const std::string range = std::string(" FROM ") + tables.sales + " s WHERE " +
                            (tables.perShop ? "s.shop_id = :shop AND " : "") +
                            "s.local_day >= :f AND s.local_day <= :t "
                            "ORDER BY s.created_ms DESC, s.id DESC LIMIT " +
                            std::to_string(kMaxListedSales);
  // The shop binds first: it comes first in both queries.
  const auto bind = [&](soci::details::prepare_temp_type& query) {
    if (tables.perShop) query, soci::use(shopId);
    query, soci::use(fromDay), soci::use(toDay);
  };
  nlohmann::json list = nlohmann::json::array();
  std::map<std::string, std::size_t> position;
  std::vector<bool> split;
  {
    soci::details::prepare_temp_type query =
        (sql.prepare << "SELECT " << saleColumns(tables) << range);
    bind(query);
    soci::rowset<soci::row> rs(query);
    for (const soci::row& row : rs) {
      position[rows::text(row, 0)] = list.size();
      list.push_back(saleJson(row));
      split.push_back(rows::flag(row, 23));
    }
  }
  if (list.empty()) return list;
  addPayments(sql, list, split, tables, shopId);
  // One query for the lines of every listed sale, not one per sale.
  soci::details::prepare_temp_type query =
      (sql.prepare << "SELECT " << lineColumns(tables) << " FROM " << tables.lines << " l WHERE "
                   << (tables.perShop ? "l.shop_id = :lshop AND " : "")
                   << "l.sale_id IN (SELECT s.id" << range << ") ORDER BY l.sale_id, l.line_no");
  if (tables.perShop) query, soci::use(shopId);
  bind(query);
  soci::rowset<soci::row> lines(query);
  for (const soci::row& row : lines) {
    const auto it = position.find(rows::text(row, 0));
    if (it != position.end()) list[it->second]["items"].push_back(lineJson(row));
  }
  return list;
}

}  // namespace orvanta::server::sales
