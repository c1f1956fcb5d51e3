#include "batches.h"
#include "purchase_orders.h"
#include "stock_documents.h"
#include "stock_ledger.h"
#include "stock_routes.h"

#include <orvanta/money.h>
#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/money.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>
#include <pdf_document.h>

#include <cmath>
#include <vector>

namespace orvanta::server::stock {

namespace {

struct DeliveryLine {
  StockedProduct product;
  std::string batchNumber;  // a pharmacy's lines only
  std::string expiryDate;
  double quantity = 0;
  double unitCost = 0;
  double lineTotal = 0;
};

constexpr std::size_t kMostLines = 2000;

std::vector<DeliveryLine> readLines(soci::session& sql, const JsonBody& body, bool batches) {
  const nlohmann::json* items = body.optionalArray("lines");
  if (items == nullptr || items->empty()) throw badRequest("Add at least one product to receive.");
  if (items->size() > kMostLines) {
    throw badRequest("A delivery can have at most " + std::to_string(kMostLines) + " lines.");
  }
  std::vector<DeliveryLine> lines;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const nlohmann::json& item = (*items)[i];
    const std::string where = "Line " + std::to_string(i + 1);
    if (!item.is_object() || !item.contains("productId") || !item["productId"].is_string()) {
      throw badRequest(where + ": choose a product.");
    }
    auto product = findStockedProduct(sql, item["productId"].get<std::string>());
    if (!product) throw badRequest(where + ": the product no longer exists.");
    if (product->unlimited) {
      throw badRequest(where + ": " + product->name +
                       " has unlimited stock; there is nothing to receive.");
    }
    DeliveryLine line;
    line.quantity =
        positiveQuantity(item.value("quantity", nlohmann::json()), where + ": quantity received");
    line.unitCost =
        positiveQuantity(item.value("unitCost", nlohmann::json()), where + ": unit cost");
    line.unitCost = round2(line.unitCost);
    if (line.unitCost <= 0) throw badRequest(where + ": unit cost must be more than 0.");
    line.lineTotal = round2(line.quantity * line.unitCost);
    if (batches) {
      const auto text = [&](const char* key) {
        if (!item.contains(key) || !item[key].is_string()) return std::string();
        std::string value = item[key].get<std::string>();
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        return value;
      };
      line.batchNumber = text("batchNumber");
      line.expiryDate = text("expiryDate").substr(0, 10);
      if (line.batchNumber.empty() || line.expiryDate.empty()) {
        throw badRequest(where + ": enter the batch number and expiry date.");
      }
      if (!isCalendarDay(line.expiryDate)) {
        throw badRequest(where + ": the expiry date must be a date in YYYY-MM-DD form.");
      }
    }
    line.product = std::move(*product);
    lines.push_back(std::move(line));
  }
  return lines;
}

nlohmann::json deliveryJson(soci::session& sql, const std::string& id) {
  KeptStatement q(
      sql,
      "SELECT id, vendor_id, vendor_name, invoice_number, note, line_count, total_cost, "
      "created_by_name, created_at, order_id FROM deliveries WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return nullptr;
  nlohmann::json out = {{"id", q.text(0)},
                        {"vendorId", q.text(1)},
                        {"vendorName", q.text(2)},
                        {"invoiceNumber", textOrNull(q, 3)},
                        {"note", textOrNull(q, 4)},
                        {"lineCount", q.whole(5)},
                        {"totalCost", q.number(6)},
                        {"createdByName", q.text(7)},
                        {"createdAt", q.text(8)},
                        {"orderId", textOrNull(q, 9)},
                        {"lines", nlohmann::json::array()}};
  KeptStatement l(sql,
                  "SELECT id, product_id, product_name, quantity, unit_cost, line_total FROM "
                  "delivery_lines WHERE delivery_id = ? ORDER BY line_no");
  l.bind(1, id);
  while (l.step()) {
    out["lines"].push_back({{"id", l.text(0)},
                            {"productId", l.text(1)},
                            {"productName", l.text(2)},
                            {"quantity", l.number(3)},
                            {"unitCost", l.number(4)},
                            {"lineTotal", l.number(5)}});
  }
  return out;
}

// Received goods move the shelf up, and each product's cost becomes what was paid for it last:
// the figure the product form shows and profit is worked out from.
void receive(Call& call) {
  const JsonBody body = call.body();
  const std::string vendorId = body.requiredText("vendorId", "Choose the vendor of this delivery.");
  const auto invoice = body.optionalTrimmedText("invoiceNumber");
  const auto note = body.optionalTrimmedText("note");
  const auto orderId = body.optionalTrimmedText("orderId");
  const std::string at = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    const std::string vendorName = knownVendorName(sql, vendorId);
    const bool batches = keepsBatches(sql);
    const std::vector<DeliveryLine> lines = readLines(sql, body, batches);
    std::optional<OrderOnFile> order;
    if (orderId) {
      order = findOrder(sql, *orderId);
      if (!order) throw badRequest("The chosen order no longer exists.");
      if (order->status != "OPEN") throw conflict("This order is no longer open.");
      if (order->vendorId != vendorId)
        throw badRequest("This order was placed with another vendor.");
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (order->productIds.count(lines[i].product.id) == 0) {
          throw badRequest("Line " + std::to_string(i + 1) + ": " + lines[i].product.name +
                           " is not on this order.");
        }
      }
    }
    double total = 0;
    for (const DeliveryLine& line : lines) total += line.lineTotal;
    total = round2(total);
    requireRecordable({total}, "The delivery's total cost is too large.");
    const std::string id = newId();
    const Mover by{call.user().id, call.user().name, at, call.nowMs()};
    KeptStatement(sql,
                  "INSERT INTO deliveries (id, vendor_id, vendor_name, invoice_number, note, "
                  "line_count, total_cost, created_by_id, created_by_name, created_at, "
                  "created_ms, order_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, vendorId)
        .bind(3, vendorName)
        .bind(4, invoice && !invoice->empty() ? invoice : std::nullopt)
        .bind(5, note && !note->empty() ? note : std::nullopt)
        .bind(6, static_cast<long long>(lines.size()))
        .bind(7, total)
        .bind(8, by.userId)
        .bind(9, by.userName)
        .bind(10, at)
        .bind(11, static_cast<long long>(by.createdMs))
        .bind(12, order ? std::optional<std::string>(order->id) : std::nullopt)
        .run();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const DeliveryLine& line = lines[i];
      KeptStatement(
          sql,
          "INSERT INTO delivery_lines (id, delivery_id, line_no, product_id, "
          "product_name, quantity, unit_cost, line_total) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
          .bind(1, newId())
          .bind(2, id)
          .bind(3, static_cast<long long>(i))
          .bind(4, line.product.id)
          .bind(5, line.product.name)
          .bind(6, line.quantity)
          .bind(7, line.unitCost)
          .bind(8, line.lineTotal)
          .run();
      const Movement received{line.product.id, line.quantity, kind::kReceived,
                              invoice,         "DELIVERY",    id};
      if (batches) {
        receiveIntoBatch(sql, received, line.batchNumber, line.expiryDate, by,
                         localDay(by.createdMs));
      } else {
        move(sql, received, by);
      }
      if (order) recordReceived(sql, order->id, line.product.id, line.quantity);
      KeptStatement(sql, "UPDATE products SET cost_price = ?, updated_at = ? WHERE id = ?")
          .bind(1, line.unitCost)
          .bind(2, at)
          .bind(3, line.product.id)
          .run();
    }
    if (order) closeIfComplete(sql, order->id);
    call.log(
        sql, "STOCK_RECEIVED",
        vendorName + ": " + std::to_string(lines.size()) + " line(s), cost " + formatFixed2(total));
    return deliveryJson(sql, id);
  });
  call.reply({{"delivery", std::move(answer)}}, 201);
}

void listDeliveries(Call& call) {
  nlohmann::json list = call.db().read([&](soci::session& sql) {
    nlohmann::json out = nlohmann::json::array();
    KeptStatement q(
        sql,
        "SELECT id, vendor_name, invoice_number, line_count, total_cost, "
        "created_by_name, created_at FROM deliveries ORDER BY created_ms DESC, id DESC");
    while (q.step()) {
      out.push_back({{"id", q.text(0)},
                     {"vendorName", q.text(1)},
                     {"invoiceNumber", textOrNull(q, 2)},
                     {"lineCount", q.whole(3)},
                     {"totalCost", q.number(4)},
                     {"createdByName", q.text(5)},
                     {"createdAt", q.text(6)}});
    }
    return out;
  });
  call.reply({{"deliveries", std::move(list)}});
}

void showDelivery(Call& call) {
  const std::string id = call.pathParam(1);
  nlohmann::json delivery =
      call.db().read([&](soci::session& sql) { return deliveryJson(sql, id); });
  if (delivery.is_null()) throw notFound("Delivery");
  call.reply({{"delivery", std::move(delivery)}});
}

// An A4 note of the delivery: what came, from whom, at what cost.
std::string deliveryPdf(const nlohmann::json& delivery, const BusinessHeading& heading) {
  const std::string at = delivery["createdAt"].get<std::string>();
  std::vector<std::string> about = {
      "Vendor: " + delivery["vendorName"].get<std::string>(),
      "Invoice: " + (delivery["invoiceNumber"].is_null()
                         ? std::string("\u2014")
                         : delivery["invoiceNumber"].get<std::string>()),
      "Received: " + at.substr(0, 10) + " " + at.substr(11, 5) + " by " +
          delivery["createdByName"].get<std::string>()};
  if (!delivery["note"].is_null()) about.push_back("Note: " + delivery["note"].get<std::string>());
  std::vector<std::vector<std::string>> body;
  for (const auto& line : delivery["lines"]) {
    body.push_back({line["productName"].get<std::string>(),
                    quantityText(line["quantity"].get<double>()),
                    money(line["unitCost"].get<double>(), heading.currencySymbol),
                    money(line["lineTotal"].get<double>(), heading.currencySymbol)});
  }
  return tablePdf("Goods received", about, productLineColumns(), body,
                  {"Total (" + std::to_string(delivery["lines"].size()) + " lines)", "", "",
                   money(delivery["totalCost"].get<double>(), heading.currencySymbol)},
                  heading);
}

void printDelivery(Call& call) {
  const std::string id = call.pathParam(1);
  BusinessHeading heading;
  nlohmann::json delivery = call.db().read([&](soci::session& sql) {
    heading = businessHeading(sql);
    return deliveryJson(sql, id);
  });
  if (delivery.is_null()) throw notFound("Delivery");
  const std::string day = delivery["createdAt"].get<std::string>().substr(0, 10);
  call.replyBytes(deliveryPdf(delivery, heading), "application/pdf", "delivery-" + day + ".pdf");
}

}  // namespace

void registerDeliveryRoutes(Routes& routes) {
  routes.post("/api/stock/deliveries", access::catalogueEditors(), receive);
  routes.get("/api/stock/deliveries", access::catalogueEditors(), listDeliveries);
  routes.get("/api/stock/deliveries/([^/]+)", access::catalogueEditors(), showDelivery);
  routes.get("/api/stock/deliveries/([^/]+)/pdf", access::catalogueEditors(), printDelivery);
}

}  // namespace orvanta::server::stock
