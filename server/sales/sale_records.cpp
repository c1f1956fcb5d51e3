#include "sale_records.h"

#include "receipt_numbers.h"
#include "row_values.h"
#include "split_payments.h"

#include <cmath>
#include <map>
#include <vector>

#include <orvanta/numbers.h>
#include <orvanta_server/kept_statement.h>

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
         t.sameShop("r", "s") + "), s.split_payment, s.receipt_no, s.void_reason";
}

// The column reads the JSON below needs, over a SOCI row (lists) or a kept statement's current
// row (one sale, on the sale path).
struct SociRow {
  const soci::row& row;
  std::string text(std::size_t i) const { return rows::text(row, i); }
  nlohmann::json textOrNull(std::size_t i) const { return rows::textOrNull(row, i); }
  double number(std::size_t i) const { return rows::number(row, i); }
  nlohmann::json numberOrNull(std::size_t i) const { return rows::numberOrNull(row, i); }
  long long whole(std::size_t i) const { return rows::whole(row, i); }
  bool isNull(std::size_t i) const { return rows::isNull(row, i); }
  bool flag(std::size_t i) const { return rows::flag(row, i); }
};

struct KeptRow {
  const KeptStatement& q;
  static int at(std::size_t i) { return static_cast<int>(i); }
  std::string text(std::size_t i) const { return q.text(at(i)); }
  nlohmann::json textOrNull(std::size_t i) const {
    if (q.isNull(at(i))) return nullptr;
    return q.text(at(i));
  }
  double number(std::size_t i) const { return q.number(at(i)); }
  nlohmann::json numberOrNull(std::size_t i) const {
    if (q.isNull(at(i))) return nullptr;
    return q.number(at(i));
  }
  long long whole(std::size_t i) const { return q.whole(at(i)); }
  bool isNull(std::size_t i) const { return q.isNull(at(i)); }
  bool flag(std::size_t i) const { return !q.isNull(at(i)) && q.whole(at(i)) != 0; }
};

template <class Row>
nlohmann::json saleJson(const Row& row) {
  return {{"id", row.text(0)},
          {"createdAt", row.text(1)},
          {"cashier", {{"name", row.text(2)}, {"staffCode", row.textOrNull(3)}}},
          {"cashierName", row.text(2)},
          {"terminalId", row.textOrNull(4)},
          {"paymentMethod", row.text(5)},
          {"transferBank", row.textOrNull(6)},
          {"amountTendered", row.numberOrNull(7)},
          {"changeDue", row.numberOrNull(8)},
          {"subtotal", row.number(9)},
          {"discountAmount", row.number(10)},
          {"appliedDiscountRule", row.textOrNull(11)},
          {"taxRate", row.number(12)},
          {"taxAmount", row.number(13)},
          {"consumptionCharge", row.number(14)},
          {"total", row.number(15)},
          {"prescriptionRef", row.textOrNull(16)},
          {"heldSaleId", row.textOrNull(17)},
          {"status", row.text(18)},
          {"voidedAt", row.textOrNull(19)},
          {"voidedByName", row.textOrNull(20)},
          {"voidReason", row.textOrNull(25)},
          {"hasReturns", row.whole(21) > 0},
          {"refundedTotal", row.isNull(22) ? 0.0 : orvanta::round2(row.number(22))},
          {"receiptNumber",
           row.isNull(24) ? nlohmann::json()
                          : nlohmann::json(receiptNumberText(ReceiptKind::Sale, row.whole(24)))},
          {"payments", nlohmann::json::array()},
          {"items", nlohmann::json::array()}};
}

template <class Row>
nlohmann::json lineJson(const Row& row) {
  return {{"productId", row.textOrNull(1)},
          {"name", row.text(2)},
          {"unitPrice", row.number(3)},
          {"quantity", quantityJson(row.number(4))},
          {"lineTotal", row.number(5)},
          {"id", row.text(6)},
          {"returnedQuantity", quantityJson(row.number(7))}};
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
  static const std::string saleText =
      "SELECT " + saleColumns(kOwnSales) + " FROM sales s WHERE s.id = ?";
  static const std::string lineText = "SELECT " + lineColumns(kOwnSales) +
                                      " FROM sale_lines l WHERE l.sale_id = ? ORDER BY l.line_no";
  std::optional<nlohmann::json> sale;
  bool split = false;
  {
    KeptStatement q(sql, saleText.c_str());
    q.bind(1, id);
    if (!q.step()) return sale;
    sale = saleJson(KeptRow{q});
    split = KeptRow{q}.flag(23);
  }
  if (split) (*sale)["payments"] = storedPayments(sql, id);
  KeptStatement lines(sql, lineText.c_str());
  lines.bind(1, id);
  while (lines.step()) (*sale)["items"].push_back(lineJson(KeptRow{lines}));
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
      list.push_back(saleJson(SociRow{row}));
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
    if (it != position.end()) list[it->second]["items"].push_back(lineJson(SociRow{row}));
  }
  return list;
}

}  // namespace orvanta::server::sales
