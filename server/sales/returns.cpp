#include "returns.h"

#include "batches.h"
#include "idempotency.h"
#include "receipt_numbers.h"
#include "row_values.h"
#include "sale_request.h"
#include "shift_link.h"
#include "shop_settings.h"
#include "stock_ledger.h"

#include <orvanta/numbers.h>
#include <orvanta/tender.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace orvanta::server::sales {

namespace {

struct ReturnedItem {
  std::string saleLineId;
  long long quantity = 0;
};

struct ReturnRequest {
  std::vector<ReturnedItem> items;
  std::string reason;
  std::optional<std::string> refundMethod;
};

ReturnRequest readReturn(const JsonBody& body) {
  ReturnRequest request;
  const auto items = body.json().find("items");
  if (items == body.json().end() || !items->is_array() || items->empty()) {
    throw badRequest("Choose at least one item to return.");
  }
  std::set<std::string> seen;
  for (const auto& item : *items) {
    if (!item.is_object()) throw badRequest("Each item must be an object.");
    const auto id = item.find("saleLineId");
    if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
      throw badRequest("That item is not part of this sale.");
    }
    const auto quantity = item.find("quantity");
    const char* quantityMessage = "Quantity must be a whole number of at least 1.";
    if (quantity == item.end() || !quantity->is_number()) throw badRequest(quantityMessage);
    const double value = quantity->get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value || value < 1) {
      throw badRequest(quantityMessage);
    }
    if (!seen.insert(id->get<std::string>()).second) {
      throw badRequest("Each item of the sale can be listed once.");
    }
    // Beyond any sale's quantity: refused below as more than is left.
    const long long units = value > static_cast<double>(kMaxQuantity)
                                ? kMaxQuantity + 1
                                : static_cast<long long>(value);
    request.items.push_back({id->get<std::string>(), units});
  }
  if (!body.hasValue("reason") || !body.json()["reason"].is_string()) {
    throw badRequest("Enter a reason for the return.");
  }
  request.reason = body.requiredText("reason", "Enter a reason for the return.");
  request.refundMethod = body.optionalEnum("refundMethod", {"CASH", "CARD", "TRANSFER"});
  return request;
}

struct StoredLine {
  std::string id;
  std::string name;
  double unitPrice = 0;
  long long quantity = 0;   // units; a line weighed or worked out from a label is one unit
  double soldQuantity = 0;  // as sold: what a return puts back on the shelf for such a line
  double lineTotal = 0;
  std::optional<std::string> productId;
  bool stockTaken = false;
  long long returned = 0;
  double refunded = 0;
};

struct StoredSale {
  std::string createdAt;
  std::string status;
  std::string method;  // "SPLIT" for a split sale
  double total = 0;
  double consumptionCharge = 0;
  double tax = 0;
  double taxRate = 0;
  double refunded = 0;
  double taxRefunded = 0;
  std::optional<long long> receiptNo;
  std::vector<StoredLine> lines;
};

std::optional<StoredSale> loadRefundable(soci::session& sql, const std::string& saleId) {
  std::optional<StoredSale> sale;
  {
    soci::rowset<soci::row> rs =
        (sql.prepare << "SELECT created_at, status, CASE WHEN split_payment = 1 THEN 'SPLIT' "
                        "ELSE payment_method END, total, consumption_charge, "
                        "(SELECT SUM(r.refund_total) FROM sale_returns r WHERE r.sale_id = s.id), "
                        "tax_amount, tax_rate, "
                        "(SELECT SUM(r.tax_amount) FROM sale_returns r WHERE r.sale_id = s.id), "
                        "receipt_no FROM sales s WHERE s.id = :id",
         soci::use(saleId));
    for (const soci::row& row : rs) {
      sale = StoredSale{};
      sale->createdAt = rows::text(row, 0);
      sale->status = rows::text(row, 1);
      sale->method = rows::text(row, 2);
      sale->total = rows::number(row, 3);
      sale->consumptionCharge = rows::number(row, 4);
      sale->refunded = rows::isNull(row, 5) ? 0.0 : orvanta::round2(rows::number(row, 5));
      sale->tax = rows::number(row, 6);
      sale->taxRate = rows::number(row, 7);
      sale->taxRefunded = rows::isNull(row, 8) ? 0.0 : orvanta::round2(rows::number(row, 8));
      if (!rows::isNull(row, 9)) sale->receiptNo = rows::whole(row, 9);
    }
  }
  if (!sale) return sale;
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT l.id, l.name, l.unit_price, l.quantity, l.line_total, l.product_id, "
                      "l.stock_taken, "
                      "(SELECT SUM(rl.quantity) FROM sale_return_lines rl "
                      "WHERE rl.sale_line_id = l.id), "
                      "(SELECT SUM(rl.refund_amount) FROM sale_return_lines rl "
                      "WHERE rl.sale_line_id = l.id) "
                      "FROM sale_lines l WHERE l.sale_id = :id ORDER BY l.line_no",
       soci::use(saleId));
  for (const soci::row& row : rs) {
    StoredLine line;
    line.id = rows::text(row, 0);
    line.name = rows::text(row, 1);
    line.unitPrice = rows::number(row, 2);
    line.soldQuantity = rows::number(row, 3);
    // A scale label's line (0.735 kg, or what a printed price bought) goes back whole.
    line.quantity =
        std::trunc(line.soldQuantity) == line.soldQuantity ? std::llround(line.soldQuantity) : 1;
    line.lineTotal = rows::number(row, 4);
    line.productId = rows::optText(row, 5);
    line.stockTaken = rows::flag(row, 6);
    line.returned = rows::isNull(row, 7) ? 0 : std::llround(rows::number(row, 7));
    line.refunded = rows::isNull(row, 8) ? 0.0 : orvanta::round2(rows::number(row, 8));
    sale->lines.push_back(std::move(line));
  }
  return sale;
}

nlohmann::json returnLines(soci::session& sql, const std::string& returnId) {
  nlohmann::json lines = nlohmann::json::array();
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT rl.sale_line_id, l.name, rl.quantity, l.unit_price, "
                      "rl.refund_amount FROM sale_return_lines rl "
                      "JOIN sale_lines l ON l.id = rl.sale_line_id "
                      "WHERE rl.return_id = :id ORDER BY rl.line_no",
       soci::use(returnId));
  for (const soci::row& row : rs) {
    lines.push_back({{"saleLineId", rows::text(row, 0)},
                     {"name", rows::text(row, 1)},
                     {"quantity", std::llround(rows::number(row, 2))},
                     {"unitPrice", rows::number(row, 3)},
                     {"refundAmount", rows::number(row, 4)}});
  }
  return lines;
}

constexpr const char* kReturnColumns =
    "id, sale_id, created_at, user_name, terminal_id, shift_id, refund_method, reason, "
    "consumption_charge, refund_total, closes_sale, tax_amount, receipt_no";

nlohmann::json returnJson(soci::session& sql, const soci::row& row) {
  using namespace rows;
  const std::string id = text(row, 0);
  return {{"id", id},
          {"saleId", text(row, 1)},
          {"createdAt", text(row, 2)},
          {"createdByName", text(row, 3)},
          {"terminalId", textOrNull(row, 4)},
          {"shiftId", textOrNull(row, 5)},
          {"refundMethod", text(row, 6)},
          {"reason", text(row, 7)},
          {"lines", returnLines(sql, id)},
          {"consumptionCharge", number(row, 8)},
          {"taxAmount", number(row, 11)},
          {"refundTotal", number(row, 9)},
          {"closesSale", flag(row, 10)},
          {"receiptNumber", isNull(row, 12) ? nlohmann::json()
                                            : nlohmann::json(receiptNumberText(ReceiptKind::Return,
                                                                               whole(row, 12)))}};
}

// The returns of a sale, oldest first.
nlohmann::json returnsOfSale(soci::session& sql, const std::string& saleId) {
  nlohmann::json list = nlohmann::json::array();
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT " << kReturnColumns
                   << " FROM sale_returns WHERE sale_id = :id ORDER BY closes_sale, created_ms",
       soci::use(saleId));
  for (const soci::row& row : rs) list.push_back(returnJson(sql, row));
  return list;
}

nlohmann::json loadReturn(soci::session& sql, const std::string& id) {
  nlohmann::json out;
  soci::rowset<soci::row> rs =
      (sql.prepare << "SELECT " << kReturnColumns << " FROM sale_returns WHERE id = :id",
       soci::use(id));
  for (const soci::row& row : rs) out = returnJson(sql, row);
  return out;
}

// What a key was first used for, from the values as read: the same key with another sale, other
// items, reason or refund method is refused.
std::string returnDigest(const std::string& saleId, const ReturnRequest& request) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& item : request.items) items.push_back({item.saleLineId, item.quantity});
  const nlohmann::json digested = {{"sale", saleId},
                                   {"items", items},
                                   {"reason", request.reason},
                                   {"method", request.refundMethod.value_or("")}};
  return requestDigest(digested.dump());
}

void createReturn(Call& call) {
  const std::string saleId = call.pathParam(1);
  const ReturnRequest request = readReturn(call.body());
  const CurrentUser& user = call.user();
  const std::optional<std::string> terminal = call.terminalId();
  const std::string returnId = newId();
  const long long createdMs = call.nowMs();
  const std::string createdAt = isoLocal(createdMs);
  const std::string today = localDay(createdMs);
  // Made by the till when the return dialog opens: a repeat after a lost answer refunds once.
  const std::optional<std::string> idempotencyKey = idempotencyKeyOf(call);
  const std::optional<std::string> digest =
      idempotencyKey ? std::optional(returnDigest(saleId, request)) : std::nullopt;

  std::string answer = call.db().write([&](soci::session& sql) {
    if (idempotencyKey) {
      if (auto stored = answerOfKey(sql, KeyedRecord::Return, *idempotencyKey, *digest,
                                    "This return was already recorded with different details.")) {
        return std::move(*stored);
      }
    }
    const auto sale = loadRefundable(sql, saleId);
    if (!sale) throw notFound("Sale");
    if (sale->status == "VOIDED") throw conflict("This sale is voided; it can't take returns.");

    orvanta::RefundableSale refundable;
    refundable.total = sale->total;
    refundable.consumptionCharge = sale->consumptionCharge;
    refundable.refunded = sale->refunded;
    refundable.tax = sale->tax;
    refundable.taxRefunded = sale->taxRefunded;
    for (const auto& line : sale->lines) {
      refundable.lines.push_back({line.lineTotal, line.quantity, line.returned, line.refunded});
    }
    std::vector<long long> quantities(sale->lines.size(), 0);
    for (const auto& item : request.items) {
      std::size_t index = sale->lines.size();
      for (std::size_t i = 0; i < sale->lines.size(); ++i) {
        if (sale->lines[i].id == item.saleLineId) index = i;
      }
      if (index == sale->lines.size()) throw badRequest("That item is not part of this sale.");
      const long long left = sale->lines[index].quantity - sale->lines[index].returned;
      if (left <= 0) throw conflict("This item has already been returned in full.");
      if (item.quantity > left) {
        throw conflict("Only " + std::to_string(left) + " of this item can still be returned.");
      }
      quantities[index] = item.quantity;
    }
    const orvanta::Refund refund = orvanta::refundFor(refundable, quantities);
    // A split sale's refund goes back in cash unless the manager picks another way.
    const std::string method =
        request.refundMethod.value_or(sale->method == "SPLIT" ? "CASH" : sale->method);
    const std::optional<std::string> shift = shiftForTakings(sql, terminal);
    const int closesSale = refund.takesLastUnits ? 1 : 0;
    const long long receiptNo = takeReceiptNo(sql, ReceiptKind::Return);

    sql << "INSERT INTO sale_returns (id, sale_id, created_at, created_ms, local_day, user_id, "
           "user_name, terminal_id, shift_id, refund_method, reason, consumption_charge, "
           "refund_total, tax_amount, closes_sale, idempotency_key, idempotency_request, "
           "receipt_no) VALUES (:id, :sale, :at, :ms, :day, :uid, :uname, :term, :shift, "
           ":method, :reason, :charge, :total, :tax, :closes, :key, :digest, :no)",
        soci::use(returnId), soci::use(saleId), soci::use(createdAt), soci::use(createdMs),
        soci::use(today), soci::use(user.id), soci::use(user.name), soci::use(terminal),
        soci::use(shift), soci::use(method), soci::use(request.reason),
        soci::use(refund.consumptionCharge), soci::use(refund.total), soci::use(refund.tax),
        soci::use(closesSale), soci::use(idempotencyKey), soci::use(digest), soci::use(receiptNo);

    long long units = 0;
    int lineNo = 0;
    for (std::size_t i = 0; i < sale->lines.size(); ++i) {
      if (quantities[i] == 0) continue;
      const StoredLine& line = sale->lines[i];
      const std::string lineId = newId();
      const double quantity = static_cast<double>(quantities[i]);
      // The goods go back on the shelf when the sale took them from stock.
      const bool restock = line.stockTaken && line.productId;
      const int stockReturned = restock ? 1 : 0;
      sql << "INSERT INTO sale_return_lines (id, return_id, sale_line_id, line_no, quantity, "
             "refund_amount, stock_returned) VALUES (:id, :ret, :line, :no, :qty, :amount, "
             ":stock)",
          soci::use(lineId), soci::use(returnId), soci::use(line.id), soci::use(lineNo),
          soci::use(quantity), soci::use(refund.lines[i]), soci::use(stockReturned);
      if (restock) {
        // A scale label's line goes back whole: what it weighed or bought.
        const bool whole = std::trunc(line.soldQuantity) == line.soldQuantity;
        const double moved = whole ? quantity : line.soldQuantity;
        stock::giveBackFromLine(
            sql, line.id,
            {*line.productId, moved, stock::kind::kReturn, request.reason, "RETURN", returnId},
            moved, {user.id, user.name, createdAt, createdMs}, today);
      }
      units += quantities[i];
      ++lineNo;
    }
    call.log(sql, "SALE_RETURNED",
             "Sale of " + sale->createdAt + ": " + std::to_string(units) + " unit(s), refund " +
                 formatFixed2(refund.total) + " (" + method + "), reason: " + request.reason);

    nlohmann::json stored = loadReturn(sql, returnId);
    const ShopSettings shop = loadShopSettings(sql);
    const auto orNull = [](const std::optional<std::string>& v) -> nlohmann::json {
      if (!v) return nullptr;
      return *v;
    };
    nlohmann::json items = nlohmann::json::array();
    for (const auto& line : stored["lines"]) {
      items.push_back({{"name", line["name"]},
                       {"quantity", line["quantity"]},
                       {"unitPrice", line["unitPrice"]},
                       {"lineTotal", line["refundAmount"]}});
    }
    nlohmann::json receipt = {
        {"kind", "REFUND"},
        {"returnId", returnId},
        {"receiptNumber", stored["receiptNumber"]},
        {"saleReceiptNumber",
         sale->receiptNo ? nlohmann::json(receiptNumberText(ReceiptKind::Sale, *sale->receiptNo))
                         : nlohmann::json()},
        {"saleId", saleId},
        {"saleCreatedAt", sale->createdAt},
        {"createdAt", createdAt},
        {"tenantName", shop.businessName},
        {"businessName", shop.businessName},
        {"companyPhone", orNull(shop.companyPhone)},
        {"companyEmail", orNull(shop.companyEmail)},
        {"companyWebsite", orNull(shop.companyWebsite)},
        {"deviceId", orNull(terminal)},
        {"items", std::move(items)},
        // The shares already carry the discount: goods before VAT, then the VAT inside.
        {"subtotal", orvanta::round2(refund.total - refund.consumptionCharge - refund.tax)},
        {"discountAmount", 0.0},
        {"taxRate", sale->taxRate},
        {"taxAmount", refund.tax},
        {"consumptionCharge", refund.consumptionCharge},
        {"total", refund.total},
        {"refundTotal", refund.total},
        {"paymentMethod", method},
        {"reason", request.reason},
        {"cashierName", user.name},
        {"returnPolicy", orNull(shop.returnPolicy)},
        {"currencySymbol", shop.currencySymbol},
    };
    const nlohmann::json reply{{"return", std::move(stored)}, {"receipt", std::move(receipt)}};
    std::string text = jsonText(reply);
    if (idempotencyKey) keepAnswer(sql, KeyedRecord::Return, returnId, text);
    return text;
  });
  call.replyJsonText(std::move(answer), 201);
}

void listReturns(Call& call) {
  const std::string saleId = call.pathParam(1);
  nlohmann::json list = call.db().read([&](soci::session& sql) {
    int present = 0;
    sql << "SELECT COUNT(*) FROM sales WHERE id = :id", soci::use(saleId), soci::into(present);
    if (present == 0) throw notFound("Sale");
    return returnsOfSale(sql, saleId);
  });
  call.reply({{"returns", std::move(list)}});
}

}  // namespace

void registerReturnRoutes(Routes& routes) {
  routes.post("/api/sales/([^/]+)/returns", access::managers(), createReturn);
  routes.get("/api/sales/([^/]+)/returns", access::managers(), listReturns);
}

}  // namespace orvanta::server::sales
