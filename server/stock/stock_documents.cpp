#include "stock_documents.h"

#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/money.h>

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

}  // namespace orvanta::server::stock
