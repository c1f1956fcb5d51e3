#include "stock_documents.h"
#include "stock_ledger.h"
#include "stock_routes.h"

#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <cmath>

namespace orvanta::server::stock {

namespace {

// A count holds the products of its scope as they were when it began. Each counted figure keeps
// the stock at the moment it was entered: posting moves the shelf by counted − that figure, so a
// sale made between counting and posting stays sold.
nlohmann::json countJson(soci::session& sql, const std::string& id) {
  KeptStatement q(sql,
                  "SELECT id, scope, scope_name, status, created_by_name, created_at, "
                  "posted_by_name, posted_at FROM stock_counts WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return nullptr;
  nlohmann::json out = {{"id", q.text(0)},
                        {"scope", q.text(1)},
                        {"scopeName", textOrNull(q, 2)},
                        {"status", q.text(3)},
                        {"createdByName", q.text(4)},
                        {"createdAt", q.text(5)},
                        {"postedByName", textOrNull(q, 6)},
                        {"postedAt", textOrNull(q, 7)}};
  const bool posted = q.text(3) == "POSTED";
  nlohmann::json lines = nlohmann::json::array();
  double varianceQty = 0;
  double varianceValue = 0;
  int counted = 0;
  KeptStatement l(
      sql,
      "SELECT l.product_id, l.product_name, l.unit_cost, l.counted, "
      "l.expected_at_entry, p.stock_qty FROM stock_count_lines l LEFT JOIN products p "
      "ON p.id = l.product_id WHERE l.count_id = ? ORDER BY l.product_name, l.product_id");
  l.bind(1, id);
  while (l.step()) {
    nlohmann::json line = {
        {"productId", l.text(0)},
        {"productName", l.text(1)},
        {"unitCost", l.number(2)},
        {"stockQty", l.isNull(5) ? nlohmann::json(nullptr) : nlohmann::json(l.number(5))}};
    if (l.isNull(3)) {
      line["counted"] = nullptr;
      line["expected"] = line["stockQty"];
      line["difference"] = nullptr;
      line["differenceValue"] = nullptr;
    } else {
      const double difference = l.number(3) - l.number(4);
      line["counted"] = l.number(3);
      line["expected"] = l.number(4);
      line["difference"] = difference;
      line["differenceValue"] = round2(difference * l.number(2));
      varianceQty += difference;
      varianceValue += difference * l.number(2);
      ++counted;
    }
    lines.push_back(std::move(line));
  }
  out["lines"] = std::move(lines);
  out["countedLines"] = counted;
  out["varianceQty"] = varianceQty;
  out["varianceValue"] = round2(varianceValue);
  out["posted"] = posted;
  return out;
}

// What a scan or a typed figure answers: the line entered and the count's totals, without the
// thousands of other lines a large count holds.
nlohmann::json entryJson(soci::session& sql, const std::string& id, const std::string& productId) {
  KeptStatement l(sql,
                  "SELECT product_name, unit_cost, counted, expected_at_entry FROM "
                  "stock_count_lines WHERE count_id = ? AND product_id = ?");
  l.bind(1, id).bind(2, productId);
  nlohmann::json line = nullptr;
  if (l.step()) {
    const double difference = l.number(2) - l.number(3);
    line = {{"productId", productId},
            {"productName", l.text(0)},
            {"unitCost", l.number(1)},
            {"counted", l.number(2)},
            {"expected", l.number(3)},
            {"difference", difference},
            {"differenceValue", round2(difference * l.number(1))}};
  }
  KeptStatement t(sql,
                  "SELECT COUNT(*), COALESCE(SUM(counted - expected_at_entry), 0), "
                  "COALESCE(SUM((counted - expected_at_entry) * unit_cost), 0) FROM "
                  "stock_count_lines WHERE count_id = ? AND counted IS NOT NULL");
  t.bind(1, id);
  t.step();
  return {{"line", std::move(line)},
          {"countedLines", t.whole(0)},
          {"varianceQty", t.number(1)},
          {"varianceValue", round2(t.number(2))}};
}

void startCount(Call& call) {
  const JsonBody body = call.body();
  const std::string scope =
      body.optionalEnum("scope", {"ALL", "CATEGORY", "VENDOR"}).value_or("ALL");
  const auto scopeId = body.optionalTrimmedText("scopeId");
  if (scope != "ALL" && (!scopeId || scopeId->empty())) {
    throw badRequest(scope == "CATEGORY" ? "Choose the category to count."
                                         : "Choose the vendor to count.");
  }
  const std::string at = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    std::optional<std::string> scopeName;
    if (scope != "ALL") {
      KeptStatement s(sql, scope == "CATEGORY" ? "SELECT name FROM categories WHERE id = ?"
                                               : "SELECT name FROM vendors WHERE id = ?");
      s.bind(1, *scopeId);
      if (!s.step()) {
        throw badRequest(scope == "CATEGORY" ? "The chosen category no longer exists."
                                             : "The chosen vendor no longer exists.");
      }
      scopeName = s.text(0);
    }
    const std::string id = newId();
    KeptStatement(sql,
                  "INSERT INTO stock_counts (id, scope, scope_id, scope_name, status, "
                  "created_by_id, created_by_name, created_at, created_ms) VALUES "
                  "(?, ?, ?, ?, 'OPEN', ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, scope)
        .bind(3, scope == "ALL" ? std::nullopt : scopeId)
        .bind(4, scopeName)
        .bind(5, call.user().id)
        .bind(6, call.user().name)
        .bind(7, at)
        .bind(8, static_cast<long long>(call.nowMs()))
        .run();
    // One statement copies the scope's tracked products, whatever their number.
    std::string insert =
        "INSERT INTO stock_count_lines (id, count_id, product_id, product_name, unit_cost) "
        "SELECT :count || '-' || id, :count2, id, name, cost_price FROM products "
        "WHERE unlimited_stock = 0";
    if (scope == "CATEGORY") insert += " AND category_id = :scope";
    if (scope == "VENDOR") insert += " AND vendor_id = :scope";
    if (scope == "ALL") {
      sql << insert, soci::use(id), soci::use(id);
    } else {
      sql << insert, soci::use(id), soci::use(id), soci::use(*scopeId);
    }
    call.log(sql, "STOCK_COUNT_STARTED", scopeName.value_or("All tracked products"));
    return countJson(sql, id);
  });
  call.reply({{"count", std::move(answer)}}, 201);
}

void showCount(Call& call) {
  const std::string id = call.pathParam(1);
  nlohmann::json count = call.db().read([&](soci::session& sql) { return countJson(sql, id); });
  if (count.is_null()) throw notFound("Count");
  call.reply({{"count", std::move(count)}});
}

void listCounts(Call& call) {
  nlohmann::json list = call.db().read([&](soci::session& sql) {
    nlohmann::json out = nlohmann::json::array();
    KeptStatement q(sql,
                    "SELECT id, scope, scope_name, status, created_by_name, created_at, posted_at "
                    "FROM stock_counts ORDER BY created_ms DESC, id DESC");
    while (q.step()) {
      out.push_back({{"id", q.text(0)},
                     {"scope", q.text(1)},
                     {"scopeName", textOrNull(q, 2)},
                     {"status", q.text(3)},
                     {"createdByName", q.text(4)},
                     {"createdAt", q.text(5)},
                     {"postedAt", textOrNull(q, 6)}});
    }
    return out;
  });
  call.reply({{"counts", std::move(list)}});
}

std::string openCountStatus(soci::session& sql, const std::string& id) {
  KeptStatement q(sql, "SELECT status FROM stock_counts WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) throw notFound("Count");
  return q.text(0);
}

// A typed figure replaces what was counted; a scan adds one to it.
void enterCounted(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const std::string productId = body.requiredText("productId", "Choose the product counted.");
  const nlohmann::json* counted =
      body.json().contains("counted") ? &body.json()["counted"] : nullptr;
  const auto add = body.optionalNumber("add");
  if ((counted == nullptr) == !add)
    throw badRequest("Send the counted quantity or what to add to it.");
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    if (openCountStatus(sql, id) != "OPEN") throw conflict("This count has been posted.");
    const auto product = findStockedProduct(sql, productId);
    if (!product) throw badRequest("The chosen product no longer exists.");
    if (product->unlimited) {
      throw badRequest(product->name + " has unlimited stock; there is nothing to count.");
    }
    std::optional<double> before;
    bool inCount = false;
    {
      KeptStatement q(
          sql, "SELECT counted FROM stock_count_lines WHERE count_id = ? AND product_id = ?");
      q.bind(1, id).bind(2, productId);
      if (q.step()) {
        inCount = true;
        if (!q.isNull(0)) before = q.number(0);
      }
    }
    if (!inCount) throw badRequest(product->name + " is not part of this count.");
    double figure = 0;
    if (counted != nullptr) {
      if (!counted->is_number() || !std::isfinite(counted->get<double>()) ||
          counted->get<double>() < 0) {
        throw badRequest("Counted quantity must be 0 or more.");
      }
      figure = counted->get<double>();
    } else {
      figure = before.value_or(0) + *add;
      if (figure < 0) throw badRequest("Counted quantity must be 0 or more.");
    }
    if (std::fabs(figure * 1000 - std::round(figure * 1000)) > 1e-6) {
      throw badRequest("Counted quantity can have at most three decimals.");
    }
    KeptStatement(sql,
                  "UPDATE stock_count_lines SET counted = ?, expected_at_entry = ?, entered_ms = ? "
                  "WHERE count_id = ? AND product_id = ?")
        .bind(1, figure)
        .bind(2, product->stockQty)
        .bind(3, static_cast<long long>(call.nowMs()))
        .bind(4, id)
        .bind(5, productId)
        .run();
    return entryJson(sql, id, productId);
  });
  call.reply(answer);
}

void postCount(Call& call) {
  const std::string id = call.pathParam(1);
  const std::string at = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    if (openCountStatus(sql, id) != "OPEN") throw conflict("This count has already been posted.");
    std::vector<std::pair<std::string, double>> moves;
    {
      KeptStatement q(
          sql,
          "SELECT l.product_id, l.counted - l.expected_at_entry FROM stock_count_lines l "
          "JOIN products p ON p.id = l.product_id WHERE l.count_id = ? AND "
          "l.counted IS NOT NULL AND p.unlimited_stock = 0 ORDER BY l.product_id");
      q.bind(1, id);
      while (q.step()) moves.emplace_back(q.text(0), q.number(1));
    }
    const Mover by{call.user().id, call.user().name, at, call.nowMs()};
    for (const auto& [productId, difference] : moves) {
      move(sql, {productId, difference, kind::kCount, "Shelf count", "COUNT", id}, by);
    }
    KeptStatement(sql,
                  "UPDATE stock_counts SET status = 'POSTED', posted_by_name = ?, posted_at = ? "
                  "WHERE id = ?")
        .bind(1, call.user().name)
        .bind(2, at)
        .bind(3, id)
        .run();
    call.log(sql, "STOCK_COUNT_POSTED", std::to_string(moves.size()) + " product(s) counted");
    return countJson(sql, id);
  });
  call.reply({{"count", std::move(answer)}});
}

}  // namespace

void registerCountRoutes(Routes& routes) {
  routes.post("/api/stock/counts", access::catalogueEditors(), startCount);
  routes.get("/api/stock/counts", access::catalogueEditors(), listCounts);
  routes.get("/api/stock/counts/([^/]+)", access::catalogueEditors(), showCount);
  routes.put("/api/stock/counts/([^/]+)/lines", access::catalogueEditors(), enterCounted);
  routes.post("/api/stock/counts/([^/]+)/post", access::catalogueEditors(), postCount);
}

}  // namespace orvanta::server::stock
