#include "stock_routes.h"
#include "batches.h"
#include "stock_documents.h"
#include "stock_ledger.h"

#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <array>
#include <cmath>

namespace orvanta::server {
namespace stock {
namespace {

// The reasons a quick adjustment may give; "Other" needs a note to say what happened.
constexpr std::array<const char*, 6> kAdjustmentReasons = {"Damaged", "Expired", "Theft or loss",
                                                           "Own use", "Found",   "Other"};

struct TrackedProduct {
  std::string name;
  bool unlimited = false;
};

std::optional<TrackedProduct> findProduct(soci::session& sql, const std::string& id) {
  KeptStatement q(sql, "SELECT name, unlimited_stock FROM products WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return TrackedProduct{q.text(0), q.whole(1) != 0};
}

nlohmann::json optionalText(const KeptStatement& q, int column) {
  if (q.isNull(column)) return nullptr;
  return q.text(column);
}

std::string dayBound(const Call& call, const char* key, const char* fallback) {
  const auto value = call.query(key);
  if (!value || value->empty()) return fallback;
  if (!isCalendarDay(*value)) throw badRequest("Dates must be in YYYY-MM-DD form.");
  return *value;
}

// A product's movements, newest first, optionally within a range of local days.
void productMovements(Call& call) {
  const std::string id = call.pathParam(1);
  const std::string from = dayBound(call, "from", "0000-01-01");
  // created_at begins with the local day, so everything of the last day sorts below its end.
  const std::string to = dayBound(call, "to", "9999-12-31") + "\x7f";
  nlohmann::json answer = call.db().read([&](soci::session& sql) {
    const auto product = findProduct(sql, id);
    if (!product) throw notFound("Product");
    nlohmann::json list = nlohmann::json::array();
    KeptStatement q(sql,
                    "SELECT id, quantity, kind, reason, document_type, document_id, user_name, "
                    "created_at, stock_after FROM stock_movements WHERE product_id = ? AND "
                    "created_at >= ? AND created_at < ? ORDER BY created_ms DESC, id DESC");
    q.bind(1, id).bind(2, from).bind(3, to);
    while (q.step()) {
      list.push_back({{"id", q.text(0)},
                      {"quantity", q.number(1)},
                      {"kind", q.text(2)},
                      {"reason", optionalText(q, 3)},
                      {"documentType", optionalText(q, 4)},
                      {"documentId", optionalText(q, 5)},
                      {"userName", optionalText(q, 6)},
                      {"createdAt", q.text(7)},
                      {"stockAfter", q.number(8)}});
    }
    double stockQty = 0;
    {
      KeptStatement s(sql, "SELECT stock_qty FROM products WHERE id = ?");
      s.bind(1, id);
      if (s.step()) stockQty = s.number(0);
    }
    return nlohmann::json{{"productId", id},
                          {"name", product->name},
                          {"unlimitedStock", product->unlimited},
                          {"stockQty", stockQty},
                          {"movements", std::move(list)}};
  });
  call.reply(answer);
}

void adjustStock(Call& call) {
  const JsonBody body = call.body();
  const std::string productId = body.requiredText("productId", "Choose a product to adjust.");
  const auto quantity = body.optionalNumber("quantity");
  if (!quantity || *quantity == 0) throw badRequest("Enter the quantity that went in or out.");
  if (std::fabs(*quantity - std::round(*quantity * 1000) / 1000) > 1e-9) {
    throw badRequest("Quantity can have at most three decimals.");
  }
  const std::string reason = body.requiredText("reason", "Choose a reason for the adjustment.");
  bool known = false;
  for (const char* allowed : kAdjustmentReasons) known = known || reason == allowed;
  if (!known) throw badRequest("Choose a reason for the adjustment.");
  const auto note = body.optionalTrimmedText("note");
  const auto batchNumber = body.optionalTrimmedText("batchNumber");
  if (reason == "Other" && (!note || note->empty())) {
    throw badRequest("Say what happened: a note is required for Other.");
  }
  const std::string text = note && !note->empty() ? reason + ": " + *note : reason;
  const std::string at = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    const auto product = findProduct(sql, productId);
    if (!product) throw badRequest("The chosen product no longer exists.");
    if (product->unlimited) {
      throw badRequest(product->name + " has unlimited stock; there is nothing to adjust.");
    }
    const std::string documentId = newId();
    Movement adjustment{productId, *quantity, kind::kAdjustment, text, "ADJUSTMENT", documentId};
    // An expired or damaged batch is taken out by its number, so the batch that is sold next
    // is one still on the shelf.
    if (batchNumber && !batchNumber->empty()) {
      KeptStatement b(sql,
                      "SELECT id, quantity FROM stock_batches WHERE product_id = ? AND "
                      "batch_number = ?");
      b.bind(1, productId).bind(2, *batchNumber);
      if (!b.step()) throw badRequest(product->name + " has no batch " + *batchNumber + ".");
      if (b.number(1) + *quantity < 0) {
        throw badRequest("Batch " + *batchNumber + " holds only " + quantityText(b.number(1)) +
                         ".");
      }
      adjustment.batchId = b.text(0);
    }
    move(sql, adjustment, {call.user().id, call.user().name, at, call.nowMs()});
    if (adjustment.batchId) refreshShownBatch(sql, productId, localDay(call.nowMs()));
    KeptStatement s(sql, "SELECT stock_qty FROM products WHERE id = ?");
    s.bind(1, productId);
    const double after = s.step() ? s.number(0) : 0;
    call.log(sql, "STOCK_ADJUSTED",
             product->name + ": " + quantityText(*quantity) + " (" + text + ")");
    return nlohmann::json{{"productId", productId}, {"stockQty", after}};
  });
  call.reply(answer, 201);
}

}  // namespace
}  // namespace stock

void registerStockRoutes(Routes& routes) {
  routes.get("/api/products/([^/]+)/stock-movements", access::catalogueEditors(),
             stock::productMovements);
  routes.post("/api/stock/adjustments", access::catalogueEditors(), stock::adjustStock);
  stock::registerDeliveryRoutes(routes);
  stock::registerCountRoutes(routes);
  stock::registerReportRoutes(routes);
  stock::registerOrderRoutes(routes);
}

}  // namespace orvanta::server
