#include "purchase_orders.h"
#include "stock_documents.h"
#include "stock_routes.h"

#include <orvanta/money.h>
#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>
#include <pdf_document.h>

#include <set>
#include <vector>

namespace orvanta::server::stock {

std::optional<OrderOnFile> findOrder(soci::session& sql, const std::string& id) {
  KeptStatement q(sql, "SELECT vendor_id, status FROM purchase_orders WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  OrderOnFile out{id, q.text(0), q.text(1), {}};
  KeptStatement l(sql, "SELECT product_id FROM purchase_order_lines WHERE order_id = ?");
  l.bind(1, id);
  while (l.step()) out.productIds.insert(l.text(0));
  return out;
}

void recordReceived(soci::session& sql, const std::string& orderId, const std::string& productId,
                    double quantity) {
  KeptStatement(sql,
                "UPDATE purchase_order_lines SET quantity_received = quantity_received + ? "
                "WHERE order_id = ? AND product_id = ?")
      .bind(1, quantity)
      .bind(2, orderId)
      .bind(3, productId)
      .run();
}

void closeIfComplete(soci::session& sql, const std::string& orderId) {
  KeptStatement q(sql,
                  "SELECT COUNT(*) FROM purchase_order_lines WHERE order_id = ? AND "
                  "quantity_received < quantity_ordered");
  q.bind(1, orderId);
  if (q.step() && q.whole(0) == 0) {
    KeptStatement(sql, "UPDATE purchase_orders SET status = 'RECEIVED' WHERE id = ?")
        .bind(1, orderId)
        .run();
  }
}

namespace {

nlohmann::json orderJson(soci::session& sql, const std::string& id) {
  KeptStatement q(sql,
                  "SELECT id, vendor_id, vendor_name, status, note, created_by_name, created_at, "
                  "closed_by_name, closed_at FROM purchase_orders WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return nullptr;
  nlohmann::json out = {{"id", q.text(0)},
                        {"vendorId", q.text(1)},
                        {"vendorName", q.text(2)},
                        {"status", q.text(3)},
                        {"note", textOrNull(q, 4)},
                        {"createdByName", q.text(5)},
                        {"createdAt", q.text(6)},
                        {"closedByName", textOrNull(q, 7)},
                        {"closedAt", textOrNull(q, 8)}};
  nlohmann::json lines = nlohmann::json::array();
  double total = 0;
  KeptStatement l(sql,
                  "SELECT product_id, product_name, quantity_ordered, unit_cost, quantity_received "
                  "FROM purchase_order_lines WHERE order_id = ? ORDER BY line_no");
  l.bind(1, id);
  while (l.step()) {
    const double ordered = l.number(2);
    const double received = l.number(4);
    total += round2(ordered * l.number(3));
    lines.push_back({{"productId", l.text(0)},
                     {"productName", l.text(1)},
                     {"quantityOrdered", ordered},
                     {"unitCost", l.number(3)},
                     {"quantityReceived", received},
                     {"outstanding", received >= ordered ? 0.0 : ordered - received}});
  }
  out["lines"] = std::move(lines);
  out["totalCost"] = round2(total);
  return out;
}

void createOrder(Call& call) {
  const JsonBody body = call.body();
  const std::string vendorId = body.requiredText("vendorId", "Choose the vendor to order from.");
  const auto note = body.optionalTrimmedText("note");
  const nlohmann::json* items = body.optionalArray("lines");
  if (items == nullptr || items->empty()) throw badRequest("Add at least one product to order.");
  const std::string at = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    const std::string vendorName = knownVendorName(sql, vendorId);
    const std::string id = newId();
    KeptStatement(sql,
                  "INSERT INTO purchase_orders (id, vendor_id, vendor_name, status, note, "
                  "created_by_id, created_by_name, created_at, created_ms) VALUES "
                  "(?, ?, ?, 'OPEN', ?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, vendorId)
        .bind(3, vendorName)
        .bind(4, note && !note->empty() ? note : std::nullopt)
        .bind(5, call.user().id)
        .bind(6, call.user().name)
        .bind(7, at)
        .bind(8, static_cast<long long>(call.nowMs()))
        .run();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const nlohmann::json& item = (*items)[i];
      const std::string where = "Line " + std::to_string(i + 1);
      if (!item.is_object() || !item.contains("productId") || !item["productId"].is_string()) {
        throw badRequest(where + ": choose a product.");
      }
      const auto product = findStockedProduct(sql, item["productId"].get<std::string>());
      if (!product) throw badRequest(where + ": the product no longer exists.");
      if (product->unlimited) {
        throw badRequest(where + ": " + product->name +
                         " has unlimited stock; there is nothing to order.");
      }
      if (product->vendorId && *product->vendorId != vendorId) {
        throw badRequest(where + ": " + product->name + " comes from another vendor.");
      }
      if (!seen.insert(product->id).second) {
        throw badRequest(where + ": " + product->name + " is already on this order.");
      }
      const double quantity =
          positiveQuantity(item.value("quantity", nlohmann::json()), where + ": quantity ordered");
      const nlohmann::json cost = item.contains("unitCost") && !item["unitCost"].is_null()
                                      ? item["unitCost"]
                                      : nlohmann::json(product->costPrice);
      const double unitCost = round2(positiveQuantity(cost, where + ": unit cost"));
      KeptStatement(sql,
                    "INSERT INTO purchase_order_lines (id, order_id, line_no, product_id, "
                    "product_name, quantity_ordered, unit_cost) VALUES (?, ?, ?, ?, ?, ?, ?)")
          .bind(1, newId())
          .bind(2, id)
          .bind(3, static_cast<long long>(i))
          .bind(4, product->id)
          .bind(5, product->name)
          .bind(6, quantity)
          .bind(7, unitCost)
          .run();
    }
    call.log(sql, "PURCHASE_ORDER_CREATED",
             vendorName + ": " + std::to_string(items->size()) + " line(s)");
    return orderJson(sql, id);
  });
  call.reply({{"order", std::move(answer)}}, 201);
}

// The vendor's products at or below their low-stock alert, with what brings each back to the
// alert plus the reorder amount the user asks for.
void suggestions(Call& call) {
  const auto vendorId = call.query("vendorId");
  if (!vendorId || vendorId->empty()) throw badRequest("Choose the vendor to order from.");
  double reorder = 0;
  if (const auto text = call.query("reorder"); text && !text->empty()) {
    char* end = nullptr;
    reorder = std::strtod(text->c_str(), &end);
    if (end != text->c_str() + text->size() || !(reorder >= 0) || reorder > 1e9) {
      throw badRequest("The reorder amount must be 0 or more.");
    }
  }
  nlohmann::json list = call.db().read([&](soci::session& sql) {
    nlohmann::json out = nlohmann::json::array();
    KeptStatement q(sql,
                    "SELECT id, name, stock_qty, low_stock_threshold, cost_price FROM products "
                    "WHERE vendor_id = ? AND unlimited_stock = 0 AND stock_qty <= "
                    "low_stock_threshold ORDER BY name, id");
    q.bind(1, *vendorId);
    while (q.step()) {
      const double wanted = q.number(3) + reorder - q.number(2);
      if (wanted <= 0) continue;
      out.push_back({{"productId", q.text(0)},
                     {"name", q.text(1)},
                     {"stockQty", q.number(2)},
                     {"lowStockThreshold", q.number(3)},
                     {"unitCost", q.number(4)},
                     {"quantity", std::ceil(wanted * 1000 - 1e-9) / 1000}});
    }
    return out;
  });
  call.reply({{"suggestions", std::move(list)}});
}

void listOrders(Call& call) {
  nlohmann::json list = call.db().read([&](soci::session& sql) {
    nlohmann::json out = nlohmann::json::array();
    KeptStatement q(sql, "SELECT id FROM purchase_orders ORDER BY created_ms DESC, id DESC");
    std::vector<std::string> ids;
    while (q.step()) ids.push_back(q.text(0));
    for (const std::string& id : ids) {
      nlohmann::json order = orderJson(sql, id);
      order.erase("lines");
      out.push_back(std::move(order));
    }
    return out;
  });
  call.reply({{"orders", std::move(list)}});
}

void showOrder(Call& call) {
  const std::string id = call.pathParam(1);
  nlohmann::json order = call.db().read([&](soci::session& sql) { return orderJson(sql, id); });
  if (order.is_null()) throw notFound("Order");
  call.reply({{"order", std::move(order)}});
}

// An order received in part is closed short: what is outstanding is no longer expected.
void closeOrder(Call& call) {
  const std::string id = call.pathParam(1);
  const std::string at = isoLocal(call.nowMs());
  nlohmann::json order = call.db().write([&](soci::session& sql) {
    const auto found = findOrder(sql, id);
    if (!found) throw notFound("Order");
    if (found->status != "OPEN") throw conflict("This order is no longer open.");
    KeptStatement(sql,
                  "UPDATE purchase_orders SET status = 'CLOSED', closed_by_name = ?, closed_at = ? "
                  "WHERE id = ?")
        .bind(1, call.user().name)
        .bind(2, at)
        .bind(3, id)
        .run();
    call.log(sql, "PURCHASE_ORDER_CLOSED", "Closed with goods outstanding");
    return orderJson(sql, id);
  });
  call.reply({{"order", std::move(order)}});
}

void printOrder(Call& call) {
  const std::string id = call.pathParam(1);
  BusinessHeading heading;
  nlohmann::json order = call.db().read([&](soci::session& sql) {
    heading = businessHeading(sql);
    return orderJson(sql, id);
  });
  if (order.is_null()) throw notFound("Order");
  const std::string at = order["createdAt"].get<std::string>();
  std::vector<std::string> about = {"To: " + order["vendorName"].get<std::string>(),
                                    "Date: " + at.substr(0, 10)};
  if (!order["note"].is_null()) about.push_back("Note: " + order["note"].get<std::string>());
  std::vector<std::vector<std::string>> body;
  for (const auto& line : order["lines"]) {
    const double qty = line["quantityOrdered"].get<double>();
    const double cost = line["unitCost"].get<double>();
    body.push_back({line["productName"].get<std::string>(), quantityText(qty),
                    money(cost, heading.currencySymbol),
                    money(round2(qty * cost), heading.currencySymbol)});
  }
  call.replyBytes(
      tablePdf("Purchase order", about, productLineColumns(), body,
               {"Total", "", "", money(order["totalCost"].get<double>(), heading.currencySymbol)},
               heading),
      "application/pdf", "purchase-order-" + at.substr(0, 10) + ".pdf");
}

}  // namespace

void registerOrderRoutes(Routes& routes) {
  routes.post("/api/stock/orders", access::catalogueEditors(), createOrder);
  routes.get("/api/stock/orders", access::catalogueEditors(), listOrders);
  routes.get("/api/stock/orders/suggestions", access::catalogueEditors(), suggestions);
  routes.get("/api/stock/orders/([^/]+)", access::catalogueEditors(), showOrder);
  routes.get("/api/stock/orders/([^/]+)/pdf", access::catalogueEditors(), printOrder);
  routes.post("/api/stock/orders/([^/]+)/close", access::catalogueEditors(), closeOrder);
}

}  // namespace orvanta::server::stock
