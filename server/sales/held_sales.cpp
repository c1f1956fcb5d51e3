#include "pricing.h"
#include "row_values.h"
#include "sale_records.h"
#include "sale_request.h"
#include "sales_routes.h"
#include "shop_settings.h"

#include <orvanta_server/ids.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <map>

namespace orvanta::server::sales {

namespace {

struct HeldLine {
  std::string productId;
  double quantity = 0;
  bool available = false;
  double price = 0;
};

nlohmann::json heldJson(const soci::row& row) {
  using namespace rows;
  return {{"id", text(row, 0)},
          {"label", textOrNull(row, 1)},
          {"discountAmount", number(row, 2)},
          {"consumptionCharge", number(row, 3)},
          {"paymentMethod", text(row, 4)},
          {"transferBank", textOrNull(row, 5)},
          {"createdByName", text(row, 6)},
          {"createdAt", text(row, 7)},
          {"idempotencyKey", textOrNull(row, 8)},
          {"items", nlohmann::json::array()}};
}

// Held sales newest first, priced as a sale of them would be now: today's prices, the held
// discount and charge, the active rules and VAT.
nlohmann::json loadHeldSales(soci::session& sql, const std::optional<std::string>& onlyId) {
  const std::string where = onlyId ? " WHERE h.id = :id" : "";
  nlohmann::json list = nlohmann::json::array();
  std::map<std::string, std::size_t> position;
  {
    const std::string query =
        "SELECT h.id, h.label, h.discount_amount, h.consumption_charge, h.payment_method, "
        "h.transfer_bank, h.created_by_name, h.created_at, h.idempotency_key FROM held_sales h" +
        where + " ORDER BY h.created_ms DESC, h.id DESC";
    soci::rowset<soci::row> rs =
        onlyId ? (sql.prepare << query, soci::use(*onlyId)) : (sql.prepare << query);
    for (const soci::row& row : rs) {
      position[rows::text(row, 0)] = list.size();
      list.push_back(heldJson(row));
    }
  }
  if (list.empty()) return list;

  std::map<std::string, std::vector<HeldLine>> lines;
  {
    const std::string query =
        "SELECT l.held_sale_id, l.product_id, l.quantity, p.id, p.selling_price "
        "FROM held_sale_lines l JOIN held_sales h ON h.id = l.held_sale_id "
        "LEFT JOIN products p ON p.id = l.product_id" +
        where + " ORDER BY l.held_sale_id, l.line_no";
    soci::rowset<soci::row> rs =
        onlyId ? (sql.prepare << query, soci::use(*onlyId)) : (sql.prepare << query);
    for (const soci::row& row : rs) {
      lines[rows::text(row, 0)].push_back(HeldLine{rows::text(row, 1), rows::number(row, 2),
                                                   !rows::isNull(row, 3), rows::number(row, 4)});
    }
  }

  const double taxRate = loadShopSettings(sql).taxRate;
  const std::vector<DiscountRuleTerms> rules = loadActiveRules(sql);
  for (auto& [heldId, heldLines] : lines) {
    const auto it = position.find(heldId);
    if (it == position.end()) continue;
    nlohmann::json& held = list[it->second];
    std::vector<PricedLine> priced;
    for (const HeldLine& line : heldLines) {
      held["items"].push_back({{"productId", line.productId},
                               {"quantity", quantityJson(line.quantity)},
                               {"available", line.available}});
      if (line.available) {
        priced.push_back(PricedLine{
            line.productId, {}, line.price, 0, static_cast<long long>(line.quantity), 0});
      }
    }
    held["estimatedTotal"] = priceSale(priced, held["discountAmount"].get<double>(),
                                       held["consumptionCharge"].get<double>(), taxRate, rules)
                                 .total;
  }
  for (auto& held : list) {
    if (!held.contains("estimatedTotal")) held["estimatedTotal"] = 0.0;
  }
  return list;
}

void listHeldSales(Call& call) {
  nlohmann::json list =
      call.db().read([](soci::session& sql) { return loadHeldSales(sql, std::nullopt); });
  call.reply({{"heldSales", std::move(list)}});
}

// The held sale a hold replaces: the one the cart was resumed from, else one held under the
// cart's key. None when neither is still held.
std::optional<std::string> heldSaleToReplace(soci::session& sql,
                                             const std::optional<std::string>& resumedFrom,
                                             const std::optional<std::string>& cartKey) {
  std::optional<std::string> id;
  if (resumedFrom) {
    sql << "SELECT id FROM held_sales WHERE id = :id", soci::use(*resumedFrom), soci::into(id);
  }
  if (!id && cartKey) {
    sql << "SELECT id FROM held_sales WHERE idempotency_key = :key ORDER BY created_ms LIMIT 1",
        soci::use(*cartKey), soci::into(id);
  }
  return id;
}

bool keyOfAStoredSale(soci::session& sql, const std::string& key) {
  int count = 0;
  sql << "SELECT COUNT(*) FROM sales WHERE idempotency_key = :key", soci::use(key),
      soci::into(count);
  return count > 0;
}

// A cart resumed from a held sale and held again replaces that held sale under the same id and
// key: two held sales under one key could never both be charged. The held sale stays stored
// while its cart is on a till, so a till that stops meanwhile loses nothing.
void holdSale(Call& call) {
  const JsonBody body = call.body();
  const CartRequest cart = readCart(body, "Add at least one item before holding the sale.");
  const auto label = body.optionalTrimmedText("label");
  // The cart's key goes with it, so the sale it becomes on resume is still recognised.
  const auto cartKey = body.optionalTrimmedText("idempotencyKey");
  const auto resumedFrom = body.optionalText("heldSaleId");
  const CurrentUser& user = call.user();
  const std::optional<std::string> terminal = call.terminalId();
  const std::string createdAt = isoLocal(call.nowMs());
  const long long createdMs = call.nowMs();
  bool replacing = false;
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    const std::optional<std::string> replaced = heldSaleToReplace(sql, resumedFrom, cartKey);
    replacing = replaced.has_value();
    const std::string id = replaced.value_or(newId());
    std::optional<std::string> key = cartKey;
    std::optional<std::string> keptLabel = label;
    if (replaced) {
      std::optional<std::string> heldKey;
      std::optional<std::string> heldLabel;
      sql << "SELECT idempotency_key, label FROM held_sales WHERE id = :id", soci::use(id),
          soci::into(heldKey), soci::into(heldLabel);
      if (!key) key = heldKey;
      // Held again without a note, it keeps the one it had.
      if (!keptLabel) keptLabel = heldLabel;
    }
    // A key that already made a sale would refuse this one at the charge.
    if (key && keyOfAStoredSale(sql, *key)) key = newId();

    if (replaced) {
      sql << "UPDATE held_sales SET label = :label, discount_amount = :disc, "
             "consumption_charge = :charge, payment_method = :pm, transfer_bank = :bank, "
             "created_by_id = :uid, created_by_name = :uname, terminal_id = :term, "
             "created_at = :ca, created_ms = :cm, idempotency_key = :key WHERE id = :id",
          soci::use(keptLabel), soci::use(cart.discountAmount), soci::use(cart.consumptionCharge),
          soci::use(cart.paymentMethod), soci::use(cart.transferBank), soci::use(user.id),
          soci::use(user.name), soci::use(terminal), soci::use(createdAt), soci::use(createdMs),
          soci::use(key), soci::use(id);
      sql << "DELETE FROM held_sale_lines WHERE held_sale_id = :id", soci::use(id);
    } else {
      sql << "INSERT INTO held_sales (id, label, discount_amount, consumption_charge, "
             "payment_method, transfer_bank, created_by_id, created_by_name, terminal_id, "
             "created_at, created_ms, idempotency_key) VALUES (:id, :label, :disc, :charge, :pm, "
             ":bank, :uid, :uname, :term, :ca, :cm, :key)",
          soci::use(id), soci::use(keptLabel), soci::use(cart.discountAmount),
          soci::use(cart.consumptionCharge), soci::use(cart.paymentMethod),
          soci::use(cart.transferBank), soci::use(user.id), soci::use(user.name),
          soci::use(terminal), soci::use(createdAt), soci::use(createdMs), soci::use(key);
    }
    for (std::size_t i = 0; i < cart.items.size(); ++i) {
      const std::string lineId = newId();
      const int lineNo = static_cast<int>(i);
      const double quantity = static_cast<double>(cart.items[i].quantity);
      sql << "INSERT INTO held_sale_lines (id, held_sale_id, line_no, product_id, quantity) "
             "VALUES (:id, :held, :no, :pid, :qty)",
          soci::use(lineId), soci::use(id), soci::use(lineNo), soci::use(cart.items[i].productId),
          soci::use(quantity);
    }
    call.log(sql, "SALE_HELD",
             keptLabel.value_or("Held sale") + ", " + std::to_string(cart.items.size()) +
                 " line(s)" + (replaced ? ", held again" : ""));
    return loadHeldSales(sql, id).at(0);
  });
  call.reply({{"heldSale", std::move(answer)}}, replacing ? 200 : 201);
}

void discardHeldSale(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    std::optional<std::string> label;
    int present = 0;
    sql << "SELECT COUNT(*) FROM held_sales WHERE id = :id", soci::use(id), soci::into(present);
    if (present == 0) throw notFound("Held sale");
    sql << "SELECT label FROM held_sales WHERE id = :id", soci::use(id), soci::into(label);
    sql << "DELETE FROM held_sales WHERE id = :id", soci::use(id);
    call.log(sql, "HELD_SALE_DISCARDED", label.value_or("Held sale"));
  });
  call.reply({{"ok", true}});
}

}  // namespace

void registerHeldSaleRoutes(Routes& routes) {
  routes.get("/api/held-sales", access::frontOfHouse(), listHeldSales);
  routes.post("/api/held-sales", access::frontOfHouse(), holdSale);
  routes.del("/api/held-sales/([^/]+)", access::frontOfHouse(), discardHeldSale);
}

}  // namespace orvanta::server::sales
