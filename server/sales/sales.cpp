#include "batches.h"
#include "idempotency.h"
#include "pricing.h"
#include "receipt_numbers.h"
#include "row_values.h"
#include "sale_receipt.h"
#include "sale_records.h"
#include "sale_request.h"
#include "sales_routes.h"
#include "settings_store.h"
#include "shift_link.h"
#include "shop_settings.h"
#include "split_payments.h"
#include "stock_ledger.h"
#include "z_report.h"

#include <orvanta/numbers.h>
#include <orvanta/stock_rule.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/money.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <map>

namespace orvanta::server::sales {

namespace {

const std::vector<orvanta::ScaleLabelLayout> kNoLayouts;

constexpr const char* kPrescriptionMessage =
    "This sale includes a prescription-only item \u2014 enter a prescription/doctor reference.";

struct StockedLine {
  PricedLine line;
  bool tracked = false;
  bool prescriptionOnly = false;
  double stock = 0;
};

StockedLine loadLine(soci::session& sql, const RequestedLine& requested,
                     const std::vector<orvanta::ScaleLabelLayout>& layouts) {
  KeptStatement q(sql,
                  "SELECT name, selling_price, cost_price, unlimited_stock, prescription_only, "
                  "stock_qty, scale_item_code FROM products WHERE id = ?");
  q.bind(1, requested.productId);
  if (!q.step()) throw HttpError(404, "A product in this sale no longer exists.");
  StockedLine out;
  out.line.productId = requested.productId;
  out.line.name = q.text(0);
  out.line.unitPrice = q.number(1);
  out.line.costPrice = q.number(2);
  out.line.quantity = requested.quantity;
  out.tracked = q.whole(3) == 0;
  out.prescriptionOnly = q.whole(4) != 0;
  out.stock = q.number(5);
  if (requested.labelCode) {
    applyScaleLabel(out.line, *requested.labelCode, q.optText(6), layouts, requested.quantity);
  }
  return out;
}

// A cashier cannot sell more than the stock on record (the till asks a supervisor's role
// before it lets one do so); the quantities of one product are counted together.
void requireStockFor(const CurrentUser& cashier, const std::vector<StockedLine>& lines) {
  if (maySellBeyondStock(roleText(cashier.role))) return;
  std::map<std::string, double> wanted;
  for (const StockedLine& line : lines) {
    if (line.tracked) wanted[line.line.productId] += static_cast<double>(line.line.quantity);
  }
  for (const StockedLine& line : lines) {
    const auto it = wanted.find(line.line.productId);
    if (it == wanted.end() || !beyondStock(false, line.stock, it->second)) continue;
    throw HttpError(409, beyondStockRefusal(line.line.name, line.stock, it->second));
  }
}

// A running figure kept by the database as sales are stored and voided, so reading it does not
// grow with the day's sales.
double cashierTotalOfDay(soci::session& sql, const std::string& cashierId, const std::string& day) {
  KeptStatement q(
      sql, "SELECT total_cents FROM cashier_day_totals WHERE cashier_id = ? AND local_day = ?");
  q.bind(1, cashierId).bind(2, day);
  return q.step() ? static_cast<double>(q.whole(0)) / 100.0 : 0.0;
}

// What the shift has taken so far and when it opened: a night shift's till shows this rather
// than a daily figure that starts again at midnight.
struct ShiftSoFar {
  double total = 0;
  std::string openedAt;
};

ShiftSoFar shiftSoFar(soci::session& sql, const std::string& shiftId) {
  ShiftSoFar out;
  KeptStatement opened(sql, "SELECT opened_at FROM shifts WHERE id = ?");
  if (opened.bind(1, shiftId).step()) out.openedAt = opened.text(0);
  KeptStatement q(sql, "SELECT SUM(total) FROM sales WHERE shift_id = ? AND status = 'COMPLETED'");
  if (q.bind(1, shiftId).step() && !q.isNull(0)) out.total = orvanta::round2(q.number(0));
  return out;
}

// A digest of the sale a key was first used with, from the values as read (so 0 and 0.0 are the
// same): the same key with another cart is refused.
std::string saleDigest(const CartRequest& cart, const std::optional<double>& tendered,
                       const std::optional<std::string>& prescriptionRef,
                       const std::optional<std::string>& heldSaleId,
                       const std::optional<SplitPayment>& split) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& item : cart.items) {
    // Lines without a label digest as they always did.
    if (item.labelCode) {
      items.push_back({item.productId, item.quantity, *item.labelCode});
    } else {
      items.push_back({item.productId, static_cast<long long>(item.quantity)});
    }
  }
  const nlohmann::json request = {{"items", items},
                                  {"discount", cart.discountAmount},
                                  {"charge", cart.consumptionCharge},
                                  {"method", cart.paymentMethod},
                                  {"bank", cart.transferBank.value_or("")},
                                  {"tendered", tendered.value_or(0)},
                                  {"rx", prescriptionRef.value_or("")},
                                  {"held", heldSaleId.value_or("")}};
  // The parts of a split sale count too; other sales digest as they always did.
  return requestDigest(request.dump() + (split ? digestJson(split).dump() : ""));
}

// The values of one stored sale row.
struct SaleRow {
  const std::string& id;
  const std::string& createdAt;
  long long createdMs;
  const std::string& localDay;
  const CurrentUser& cashier;
  const std::optional<std::string>& staffCode;
  const std::optional<std::string>& terminal;
  const std::string& paymentMethod;
  const CartRequest& cart;
  const std::optional<double>& amountTendered;
  const std::optional<double>& changeDue;
  const SaleAmounts& amounts;
  double taxRate;
  const std::optional<std::string>& prescriptionRef;
  const std::optional<std::string>& closedHeldSale;
  const std::optional<std::string>& shift;
  const std::optional<std::string>& idempotencyKey;
  const std::optional<std::string>& digest;
  long long receiptNo;
};

void insertSale(soci::session& sql, const SaleRow& sale) {
  KeptStatement q(
      sql,
      "INSERT INTO sales (id, created_at, created_ms, local_day, cashier_id, cashier_name, "
      "cashier_staff_code, terminal_id, payment_method, transfer_bank, amount_tendered, "
      "change_due, subtotal, discount_amount, applied_discount_rule, tax_rate, tax_amount, "
      "consumption_charge, total, prescription_ref, held_sale_id, shift_id, status, "
      "idempotency_key, idempotency_request, receipt_no) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'COMPLETED', ?, ?, ?)");
  q.bind(1, sale.id).bind(2, sale.createdAt).bind(3, sale.createdMs).bind(4, sale.localDay);
  q.bind(5, sale.cashier.id).bind(6, sale.cashier.name).bind(7, sale.staffCode);
  q.bind(8, sale.terminal).bind(9, sale.paymentMethod).bind(10, sale.cart.transferBank);
  q.bind(11, sale.amountTendered).bind(12, sale.changeDue).bind(13, sale.amounts.subtotal);
  q.bind(14, sale.amounts.discount).bind(15, sale.amounts.appliedRule).bind(16, sale.taxRate);
  q.bind(17, sale.amounts.tax).bind(18, sale.amounts.consumptionCharge);
  q.bind(19, sale.amounts.total).bind(20, sale.prescriptionRef).bind(21, sale.closedHeldSale);
  q.bind(22, sale.shift).bind(23, sale.idempotencyKey).bind(24, sale.digest);
  q.bind(25, sale.receiptNo);
  q.run();
}

void insertLine(soci::session& sql, const std::string& lineId, const std::string& saleId,
                int lineNo, const PricedLine& line, double quantity, int stockTaken,
                const std::optional<std::string>& labelCode) {
  KeptStatement q(sql,
                  "INSERT INTO sale_lines (id, sale_id, line_no, product_id, name, unit_price, "
                  "cost_price, quantity, line_total, stock_taken, label_code) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  q.bind(1, lineId).bind(2, saleId).bind(3, lineNo).bind(4, line.productId).bind(5, line.name);
  q.bind(6, line.unitPrice).bind(7, line.costPrice).bind(8, quantity).bind(9, line.lineTotal);
  q.bind(10, stockTaken).bind(11, labelCode);
  q.run();
}

void createSale(Call& call) {
  const JsonBody body = call.body();
  const CartRequest cart = readCart(body, "Add at least one item to the cart.", true);
  const auto split = readSplitPayment(body, cart.paymentMethod);
  const auto tendered = body.optionalAmount("amountTendered", "Amount tendered");
  const auto prescriptionRef = body.optionalTrimmedText("prescriptionRef");
  const auto heldSaleId = body.optionalText("heldSaleId");
  // Only a supervisor or an admin may let an expired batch go.
  const bool confirmExpired = body.optionalBool("confirmExpired").value_or(false);
  if (confirmExpired &&
      (call.user().role == Role::FrontDesk || call.user().role == Role::DataEntry)) {
    throw HttpError(403, "A supervisor or admin must confirm the sale of an expired batch.");
  }
  // Made by the till when the cart starts: a repeat after a lost answer stores nothing new.
  const std::optional<std::string> idempotencyKey = idempotencyKeyOf(call);
  const std::optional<std::string> digest =
      idempotencyKey ? std::optional(saleDigest(cart, tendered, prescriptionRef, heldSaleId, split))
                     : std::nullopt;
  const CurrentUser& cashier = call.user();
  const std::optional<std::string> terminal = call.terminalId();
  const std::string saleId = newId();
  const std::string createdAt = isoLocal(call.nowMs());
  const std::string today = localDay(call.nowMs());
  const long long createdMs = call.nowMs();

  // Sales from several tills at once share their commits.
  std::string answer = call.db().writeTogether([&](soci::session& sql) {
    if (idempotencyKey) {
      if (auto stored = answerOfKey(sql, KeyedRecord::Sale, *idempotencyKey, *digest,
                                    "This sale was already recorded with different details.")) {
        return std::move(*stored);
      }
    }
    const ShopSettings shop = loadShopSettings(sql);
    std::vector<StockedLine> stocked;
    std::vector<PricedLine> lines;
    bool needsPrescription = false;
    std::optional<std::vector<orvanta::ScaleLabelLayout>> layouts;
    for (const auto& requested : cart.items) {
      if (requested.labelCode && !layouts) layouts = loadScaleLayouts(sql);
      stocked.push_back(loadLine(sql, requested, layouts ? *layouts : kNoLayouts));
      lines.push_back(stocked.back().line);
      needsPrescription = needsPrescription || stocked.back().prescriptionOnly;
    }
    requireStockFor(cashier, stocked);
    const bool cash = cart.paymentMethod == "CASH";
    const SaleAmounts amounts =
        priceSale(lines, cart.discountAmount, cart.consumptionCharge, shop.taxRate,
                  loadActiveRules(sql), cash ? std::optional(tendered.value_or(0)) : std::nullopt);
    requireRecordable(
        {amounts.subtotal, amounts.discount, amounts.tax, amounts.consumptionCharge, amounts.total},
        "That sale comes to more than the till can record; the total is too large.");

    std::optional<double> amountTendered;
    std::optional<double> changeDue;
    if (cash) {
      if (!amounts.tenderCoversTotal) {
        throw badRequest("Amount tendered is less than the total due.");
      }
      amountTendered = amounts.tendered;
      changeDue = amounts.change;
    }
    std::optional<orvanta::SplitTender> tender;
    if (split) {
      tender = settleSplit(*split, amounts.total);
      if (split->hasCash()) {
        amountTendered = tender->cashTendered;
        changeDue = tender->change;
      }
    }
    // A split sale keeps its first part's method in the row; its parts say the rest.
    const std::string storedMethod = split ? split->parts.front().method : cart.paymentMethod;
    if (needsPrescription && !prescriptionRef) throw badRequest(kPrescriptionMessage);

    // The held sale this cart was resumed from is closed by the sale; a discarded one is no
    // reason to refuse the customer.
    std::optional<std::string> closedHeldSale;
    if (heldSaleId) {
      bool present = false;
      {
        KeptStatement q(sql, "SELECT 1 FROM held_sales WHERE id = ?");
        present = q.bind(1, *heldSaleId).step();
      }
      if (present) {
        KeptStatement(sql, "DELETE FROM held_sales WHERE id = ?").bind(1, *heldSaleId).run();
        closedHeldSale = heldSaleId;
      }
    }

    const std::optional<std::string> staffCode =
        cashier.staffCode.empty() ? std::nullopt : std::optional<std::string>(cashier.staffCode);
    const std::optional<std::string> shift = shiftForTakings(sql, terminal);
    insertSale(
        sql, {saleId, createdAt, createdMs, today, cashier, staffCode, terminal, storedMethod, cart,
              amountTendered, changeDue, amounts, shop.taxRate, prescriptionRef, closedHeldSale,
              shift, idempotencyKey, digest, takeReceiptNo(sql, ReceiptKind::Sale)});
    const bool batches = stock::keepsBatches(sql);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const PricedLine& line = lines[i];
      const std::string lineId = newId();
      const int lineNo = static_cast<int>(i);
      const double quantity = line.quantity;
      const int stockTaken = stocked[i].tracked ? 1 : 0;
      insertLine(sql, lineId, saleId, lineNo, line, quantity, stockTaken, cart.items[i].labelCode);
      // Stock may go below zero: the goods are already at the counter.
      if (stocked[i].tracked) {
        const stock::Movement sold{line.productId, -quantity, stock::kind::kSale,
                                   std::nullopt,   "SALE",    saleId};
        const stock::Mover by{cashier.id, cashier.name, createdAt, createdMs};
        if (batches) {
          stock::recordSaleLineBatches(
              sql, lineId,
              stock::takeForSale(sql, sold, quantity, line.name, today, confirmExpired, by));
        } else {
          stock::move(sql, sold, by);
        }
      }
    }

    if (split) storeSplitPayment(sql, saleId, *split, *tender);

    std::string note = "Total " + formatFixed2(amounts.total) + " (" + cart.paymentMethod + "), " +
                       std::to_string(lines.size()) + " line(s)";
    if (amounts.appliedRule) note += ", rule " + *amounts.appliedRule;
    if (closedHeldSale) note += ", closes a held sale";
    call.log(sql, "SALE_CREATED", note);

    const auto optionalJson = [](const std::optional<std::string>& v) -> nlohmann::json {
      if (!v) return nullptr;
      return *v;
    };
    nlohmann::json sale = *loadSale(sql, saleId);
    nlohmann::json receipt = saleReceipt(sale, shop);
    receipt["cashierDailyTotal"] = cashierTotalOfDay(sql, cashier.id, today);
    if (shift) {
      const ShiftSoFar soFar = shiftSoFar(sql, *shift);
      receipt["shiftSalesTotal"] = soFar.total;
      receipt["shiftOpenedAt"] = soFar.openedAt;
    }
    nlohmann::json reply{{"sale", std::move(sale)},
                         {"receipt", std::move(receipt)},
                         {"appliedDiscountRule", optionalJson(amounts.appliedRule)}};
    std::string text = jsonText(reply);
    if (idempotencyKey) keepAnswer(sql, KeyedRecord::Sale, saleId, text);
    return text;
  });
  call.replyJsonText(std::move(answer), 201);
}

std::string dayQuery(const Call& call, const char* key, const std::string& fallback) {
  const auto value = call.query(key);
  if (!value || value->empty()) return fallback;
  if (!isCalendarDay(*value)) throw badRequest("Dates must be in YYYY-MM-DD form.");
  return *value;
}

void listSales(Call& call) {
  const std::string from = dayQuery(call, "from", "0000-01-01");
  const std::string to = dayQuery(call, "to", "9999-12-31");
  nlohmann::json list =
      call.db().read([&](soci::session& sql) { return loadSalesBetween(sql, from, to); });
  call.reply({{"sales", std::move(list)}});
}

// A stored sale's receipt again, for a reprint: the business's details as they are today.
void saleReceiptAgain(Call& call) {
  const std::string id = call.pathParam(1);
  nlohmann::json receipt = call.db().read([&](soci::session& sql) {
    const auto sale = loadSale(sql, id);
    if (!sale) throw notFound("Sale");
    return saleReceipt(*sale, loadShopSettings(sql));
  });
  call.reply({{"receipt", std::move(receipt)}});
}

void voidSale(Call& call) {
  const std::string id = call.pathParam(1);
  const std::string reason = call.body().requiredText("reason", "Say why this sale is voided.");
  const std::string voidedAt = isoLocal(call.nowMs());
  nlohmann::json sale = call.db().write([&](soci::session& sql) {
    const auto before = loadSale(sql, id);
    if (!before) throw notFound("Sale");
    if ((*before)["status"] == "VOIDED") throw conflict("This sale is already voided.");
    if ((*before)["hasReturns"] == true)
      throw conflict("This sale has returns; it can't be voided.");
    const std::string voidedBy = call.user().name;
    sql << "UPDATE sales SET status = 'VOIDED', voided_at = :at, voided_by_name = :by, "
           "void_reason = :why WHERE id = :id",
        soci::use(voidedAt), soci::use(voidedBy), soci::use(reason), soci::use(id);
    // The goods come back on the shelf: what the sale took, whatever the product's tracking
    // is today. Products deleted since are left.
    struct Taken {
      std::string lineId;
      std::string productId;
      double quantity;
    };
    std::vector<Taken> taken;
    {
      KeptStatement q(sql,
                      "SELECT id, product_id, quantity FROM sale_lines WHERE sale_id = ? AND "
                      "product_id IS NOT NULL AND stock_taken = 1 ORDER BY line_no");
      q.bind(1, id);
      while (q.step()) taken.push_back({q.text(0), q.text(1), q.number(2)});
    }
    const stock::Mover mover{call.user().id, voidedBy, voidedAt, call.nowMs()};
    const std::string today = localDay(call.nowMs());
    for (const Taken& line : taken) {
      stock::giveBackFromLine(
          sql, line.lineId,
          {line.productId, line.quantity, stock::kind::kVoid, std::nullopt, "SALE", id},
          line.quantity, mover, today);
    }
    call.log(sql, "SALE_VOIDED",
             "Sale of " + (*before)["createdAt"].get<std::string>() + ", total " +
                 formatFixed2((*before)["total"].get<double>()) + ", reason: " + reason);
    return *loadSale(sql, id);
  });
  call.reply({{"sale", std::move(sale)}});
}

}  // namespace

void registerSaleRoutes(Routes& routes) {
  routes.post("/api/sales", access::frontOfHouse(), createSale);
  routes.get("/api/sales", access::managers(), listSales);
  routes.get("/api/sales/z-report", access::managers(), zReport);
  routes.post("/api/sales/([^/]+)/void", access::managers(), voidSale);
  routes.get("/api/sales/([^/]+)/receipt", access::managers(), saleReceiptAgain);
}

}  // namespace orvanta::server::sales
