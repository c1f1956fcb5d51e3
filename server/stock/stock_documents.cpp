#include "stock_documents.h"

#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/money.h>

#include <algorithm>
#include <cmath>

namespace orvanta::server::stock {

std::optional<StockedProduct> findStockedProduct(soci::session& sql, const std::string& id) {
  KeptStatement q(sql,
                  "SELECT id, name, unlimited_stock, stock_qty, cost_price, vendor_id, "
                  "category_id FROM products WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return StockedProduct{q.text(0),   q.text(1),    q.whole(2) != 0, q.number(3),
                        q.number(4), q.optText(5), q.optText(6)};
}

nlohmann::json textOrNull(const KeptStatement& q, int column) {
  if (q.isNull(column)) return nullptr;
  return q.text(column);
}

BusinessHeading businessHeading(soci::session& sql) {
  BusinessHeading out;
  KeptStatement q(sql,
                  "SELECT t.name, s.currency_symbol FROM tenants t "
                  "LEFT JOIN settings s ON s.tenant_id = t.id ORDER BY t.id LIMIT 1");
  if (q.step()) {
    out.name = q.text(0);
    if (!q.isNull(1)) out.currencySymbol = q.text(1);
  }
  return out;
}

std::string quantityText(double quantity) {
  std::string text = formatShortest(quantity);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

double positiveQuantity(const nlohmann::json& value, const std::string& label) {
  if (!value.is_number()) throw badRequest(label + " must be a number.");
  const double quantity = value.get<double>();
  if (!std::isfinite(quantity) || quantity <= 0) throw badRequest(label + " must be more than 0.");
  if (quantity > kMaxAmount) throw badRequest(label + " is too large.");
  if (std::fabs(quantity * 1000 - std::round(quantity * 1000)) > 1e-6) {
    throw badRequest(label + " can have at most three decimals.");
  }
  return quantity;
}

const std::vector<PdfColumn>& productLineColumns() {
  static const std::vector<PdfColumn> columns = {{"Product", 90, pdf::Align::Left},
                                                 {"Qty", 25, pdf::Align::Right},
                                                 {"Unit cost", 30, pdf::Align::Right},
                                                 {"Line total", 35, pdf::Align::Right}};
  return columns;
}

std::string knownVendorName(soci::session& sql, const std::string& vendorId) {
  KeptStatement v(sql, "SELECT name FROM vendors WHERE id = ?");
  v.bind(1, vendorId);
  if (!v.step()) throw badRequest("The chosen vendor no longer exists.");
  return v.text(0);
}

std::string tablePdf(const std::string& title, const std::vector<std::string>& about,
                     const std::vector<PdfColumn>& columns,
                     const std::vector<std::vector<std::string>>& body,
                     const std::vector<std::string>& total, const BusinessHeading& heading) {
  pdf::PdfDocument doc(pdf::mm(210), pdf::mm(297));
  doc.setTitle(title);
  const double left = pdf::mm(15);
  double y = pdf::mm(16);
  y += doc.text(heading.name, left, y, {15, true});
  y += doc.text(title, left, y + 2, {12, true}) + 2;
  for (const std::string& line : about) {
    y += doc.text(line, left, y,
                  {9, false, {0.35, 0.35, 0.35}, pdf::Align::Left, pdf::mm(180), true});
  }
  y += 8;
  const auto row = [&](const std::vector<std::string>& cells, bool bold) {
    if (y > pdf::mm(280)) {
      doc.newPage();
      y = pdf::mm(16);
    }
    double x = left;
    double h = 0;
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
      const double w = pdf::mm(columns[i].widthMm);
      h = std::max(h, doc.text(cells[i], x, y, {9, bold, {}, columns[i].align, w - pdf::mm(2)}));
      x += w;
    }
    y += h + 3;
  };
  std::vector<std::string> titles;
  for (const PdfColumn& c : columns) titles.push_back(c.title);
  row(titles, true);
  doc.line(left, y, pdf::mm(195), y, 0.5, {0.6, 0.6, 0.6});
  y += 3;
  for (const auto& cells : body) row(cells, false);
  doc.line(left, y, pdf::mm(195), y, 0.5, {0.6, 0.6, 0.6});
  y += 3;
  row(total, true);
  return doc.finish();
}

}  // namespace orvanta::server::stock
