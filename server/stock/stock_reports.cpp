#include "stock_documents.h"
#include "stock_routes.h"

#include <orvanta/money.h>
#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>
#include <pdf_document.h>

#include <map>
#include <string>

namespace orvanta::server::stock {

namespace {

constexpr const char* kUncategorised = "Uncategorised";

// What the shelf holds at cost, by category. Stock below zero (goods sold before they were
// booked in) is worth nothing rather than less than nothing.
nlohmann::json stockValue(soci::session& sql) {
  nlohmann::json categories = nlohmann::json::array();
  double total = 0;
  double quantity = 0;
  KeptStatement q(sql,
                  "SELECT c.name, COUNT(*), SUM(CASE WHEN p.stock_qty > 0 THEN p.stock_qty ELSE 0 "
                  "END), SUM(CASE WHEN p.stock_qty > 0 THEN p.stock_qty * p.cost_price ELSE 0 END) "
                  "FROM products p LEFT JOIN categories c ON c.id = p.category_id "
                  "WHERE p.unlimited_stock = 0 GROUP BY c.name ORDER BY c.name IS NULL, c.name");
  while (q.step()) {
    const double value = round2(q.number(3));
    categories.push_back({{"category", q.isNull(0) ? kUncategorised : q.text(0)},
                          {"products", q.whole(1)},
                          {"quantity", q.number(2)},
                          {"value", value}});
    total += value;
    quantity += q.number(2);
  }
  return {
      {"categories", std::move(categories)}, {"quantity", quantity}, {"totalValue", round2(total)}};
}

struct Period {
  std::string from;
  std::string to;
};

Period periodOf(const Call& call) {
  const auto bound = [&](const char* key) {
    const auto value = call.query(key);
    if (!value || value->empty() || !isCalendarDay(*value)) {
      throw badRequest("Choose the period: from and to as YYYY-MM-DD.");
    }
    return *value;
  };
  Period p{bound("from"), bound("to")};
  if (p.to < p.from) throw badRequest("The period ends before it begins.");
  return p;
}

// In and out over a period, by kind and reason and by category, valued at today's cost.
nlohmann::json movementsReport(soci::session& sql, const Period& period) {
  nlohmann::json rows = nlohmann::json::array();
  double in = 0;
  double out = 0;
  KeptStatement q(sql,
                  "SELECT m.kind, COALESCE(m.reason, ''), c.name, "
                  "SUM(CASE WHEN m.quantity > 0 THEN m.quantity ELSE 0 END), "
                  "SUM(CASE WHEN m.quantity < 0 THEN -m.quantity ELSE 0 END), "
                  "SUM(m.quantity * COALESCE(p.cost_price, 0)) "
                  "FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id "
                  "LEFT JOIN categories c ON c.id = p.category_id "
                  "WHERE m.created_at >= ? AND m.created_at < ? "
                  "GROUP BY m.kind, COALESCE(m.reason, ''), c.name "
                  "ORDER BY m.kind, COALESCE(m.reason, ''), c.name");
  q.bind(1, period.from).bind(2, period.to + "\x7f");
  while (q.step()) {
    const std::string reason = q.text(1);
    rows.push_back({{"kind", q.text(0)},
                    {"reason", reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(reason)},
                    {"category", q.isNull(2) ? kUncategorised : q.text(2)},
                    {"quantityIn", q.number(3)},
                    {"quantityOut", q.number(4)},
                    {"valueAtCost", round2(q.number(5))}});
    in += q.number(3);
    out += q.number(4);
  }
  return {{"from", period.from},
          {"to", period.to},
          {"rows", std::move(rows)},
          {"quantityIn", in},
          {"quantityOut", out}};
}

// Tracked products on the shelf by how soon they expire: expired, within 30, 60 and 90 days,
// each with its value at cost.
nlohmann::json expiryReport(soci::session& sql, const std::string& today) {
  const std::vector<std::pair<std::string, std::string>> bands = {
      {"EXPIRED", today},
      {"WITHIN_30", dayAfter(today, 30)},
      {"WITHIN_60", dayAfter(today, 60)},
      {"WITHIN_90", dayAfter(today, 90)}};
  std::map<std::string, nlohmann::json> products;
  std::map<std::string, double> values;
  for (const auto& [band, _] : bands) {
    products[band] = nlohmann::json::array();
    values[band] = 0;
  }
  KeptStatement q(sql,
                  "SELECT id, name, batch_number, substr(expiry_date, 1, 10), stock_qty, "
                  "cost_price FROM products WHERE unlimited_stock = 0 AND stock_qty > 0 AND "
                  "expiry_date IS NOT NULL AND substr(expiry_date, 1, 10) <= ? "
                  "ORDER BY substr(expiry_date, 1, 10), name, id");
  q.bind(1, bands.back().second);
  while (q.step()) {
    const std::string expiry = q.text(3);
    std::string band = "WITHIN_90";
    if (expiry < today) {
      band = "EXPIRED";
    } else if (expiry <= bands[1].second) {
      band = "WITHIN_30";
    } else if (expiry <= bands[2].second) {
      band = "WITHIN_60";
    }
    const double value = round2(q.number(4) * q.number(5));
    products[band].push_back({{"productId", q.text(0)},
                              {"name", q.text(1)},
                              {"batchNumber", textOrNull(q, 2)},
                              {"expiryDate", expiry},
                              {"stockQty", q.number(4)},
                              {"valueAtCost", value}});
    values[band] += value;
  }
  nlohmann::json out = {{"today", today}, {"bands", nlohmann::json::array()}};
  for (const auto& [band, until] : bands) {
    out["bands"].push_back(
        {{"band", band},
         {"until", band == "EXPIRED" ? nlohmann::json(nullptr) : nlohmann::json(until)},
         {"valueAtCost", round2(values[band])},
         {"products", std::move(products[band])}});
  }
  return out;
}

std::string generatedAt(const Call& call) {
  const std::string stamp = isoLocal(call.nowMs());
  return "Made " + stamp.substr(0, 10) + " " + stamp.substr(11, 5);
}

void showValue(Call& call) {
  call.reply(call.db().read([](soci::session& sql) { return stockValue(sql); }));
}

void printValue(Call& call) {
  BusinessHeading heading;
  const nlohmann::json report = call.db().read([&](soci::session& sql) {
    heading = businessHeading(sql);
    return stockValue(sql);
  });
  std::vector<std::vector<std::string>> body;
  for (const auto& c : report["categories"]) {
    body.push_back({c["category"].get<std::string>(),
                    std::to_string(c["products"].get<long long>()),
                    formatShortest(c["quantity"].get<double>()),
                    money(c["value"].get<double>(), heading.currencySymbol)});
  }
  const std::vector<PdfColumn> columns = {{"Category", 85, pdf::Align::Left},
                                          {"Products", 25, pdf::Align::Right},
                                          {"Quantity", 30, pdf::Align::Right},
                                          {"Value at cost", 40, pdf::Align::Right}};
  call.replyBytes(tablePdf("Stock value", {generatedAt(call)}, columns, body,
                           {"Total", "", formatShortest(report["quantity"].get<double>()),
                            money(report["totalValue"].get<double>(), heading.currencySymbol)},
                           heading),
                  "application/pdf", "stock-value.pdf");
}

const std::map<std::string, std::string>& kindWords() {
  static const std::map<std::string, std::string> words = {
      {"OPENING", "Opening"},      {"SALE", "Sale"},         {"VOID", "Void"},
      {"RETURN", "Return"},        {"RECEIVED", "Received"}, {"COUNT", "Count"},
      {"ADJUSTMENT", "Adjustment"}};
  return words;
}

void showMovements(Call& call) {
  const Period period = periodOf(call);
  call.reply(call.db().read([&](soci::session& sql) { return movementsReport(sql, period); }));
}

void printMovements(Call& call) {
  const Period period = periodOf(call);
  BusinessHeading heading;
  const nlohmann::json report = call.db().read([&](soci::session& sql) {
    heading = businessHeading(sql);
    return movementsReport(sql, period);
  });
  std::vector<std::vector<std::string>> body;
  for (const auto& r : report["rows"]) {
    const auto word = kindWords().find(r["kind"].get<std::string>());
    body.push_back({word == kindWords().end() ? r["kind"].get<std::string>() : word->second,
                    r["reason"].is_null() ? "" : r["reason"].get<std::string>(),
                    r["category"].get<std::string>(), formatShortest(r["quantityIn"].get<double>()),
                    formatShortest(r["quantityOut"].get<double>()),
                    money(r["valueAtCost"].get<double>(), heading.currencySymbol)});
  }
  const std::vector<PdfColumn> columns = {
      {"Kind", 25, pdf::Align::Left},     {"Reason", 45, pdf::Align::Left},
      {"Category", 40, pdf::Align::Left}, {"In", 20, pdf::Align::Right},
      {"Out", 20, pdf::Align::Right},     {"At cost", 30, pdf::Align::Right}};
  call.replyBytes(
      tablePdf("Stock movements", {period.from + " to " + period.to + " · " + generatedAt(call)},
               columns, body,
               {"Total", "", "", formatShortest(report["quantityIn"].get<double>()),
                formatShortest(report["quantityOut"].get<double>()), ""},
               heading),
      "application/pdf", "stock-movements-" + period.from + "-" + period.to + ".pdf");
}

void showExpiry(Call& call) {
  const std::string today = localDay(call.nowMs());
  call.reply(call.db().read([&](soci::session& sql) { return expiryReport(sql, today); }));
}

}  // namespace

void registerReportRoutes(Routes& routes) {
  routes.get("/api/stock/value", access::managers(), showValue);
  routes.get("/api/stock/value/pdf", access::managers(), printValue);
  routes.get("/api/stock/movements", access::managers(), showMovements);
  routes.get("/api/stock/movements/pdf", access::managers(), printMovements);
  routes.get("/api/stock/expiry", access::managers(), showExpiry);
}

}  // namespace orvanta::server::stock
