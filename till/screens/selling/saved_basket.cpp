#include "screens/selling/saved_basket.h"

#include <limits>

#include "widgets/money_text.h"

using Json = nlohmann::json;

namespace {

constexpr int kVersion = 1;

std::string utf8(const QString& text) {
  return text.toStdString();
}

Json textOrNull(const std::optional<QString>& text) {
  return text ? Json(utf8(*text)) : Json();
}

QString textOf(const Json& object, const char* key, const QString& otherwise = {}) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : otherwise;
}

std::optional<QString> optionalTextOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

QString methodOf(const Json& object, std::initializer_list<QString> known) {
  const QString method = textOf(object, "paymentMethod", textOf(object, "method"));
  for (const QString& one : known)
    if (method == one) return method;
  return kCash;
}

}  // namespace

Json basketJson(const Cart& cart) {
  Json lines = Json::array();
  for (const CartLine& line : cart.lines)
    lines.push_back({{"productId", utf8(line.product.id)}, {"quantity", line.quantity}});
  Json payments = Json::array();
  for (const PaymentPart& part : cart.payments) {
    payments.push_back({{"method", utf8(part.method)},
                        {"amountText", utf8(part.amountText)},
                        {"transferBank", textOrNull(part.transferBank)},
                        {"otherBankText", utf8(part.otherBankText)}});
  }
  return {{"version", kVersion},
          {"lines", lines},
          {"discountText", utf8(cart.discountText)},
          {"consumptionChargeText", utf8(cart.consumptionChargeText)},
          {"tenderedText", utf8(cart.tenderedText)},
          {"paymentMethod", utf8(cart.paymentMethod)},
          {"transferBank", textOrNull(cart.transferBank)},
          {"otherBankText", utf8(cart.otherBankText)},
          {"prescriptionRefText", utf8(cart.prescriptionRefText)},
          {"payments", payments},
          {"heldSaleId", textOrNull(cart.heldSaleId)},
          {"idempotencyKey", utf8(cart.idempotencyKey)}};
}

std::optional<RestoredBasket> restoreBasket(const Json& basket,
                                            const orvanta::ProductSearchIndex& products) {
  const auto version = basket.find("version");
  if (version == basket.end() || !version->is_number_integer() || *version != kVersion)
    return std::nullopt;
  RestoredBasket restored;
  Cart& cart = restored.cart;
  const auto lines = basket.find("lines");
  if (lines != basket.end() && lines->is_array()) {
    for (const Json& line : *lines) {
      if (!line.is_object()) continue;
      const Product* product = products.byId(textOf(line, "productId"));
      const auto quantity = line.find("quantity");
      const bool counts = quantity != line.end() && quantity->is_number_integer() &&
                          *quantity >= 1 && *quantity <= std::numeric_limits<int>::max();
      if (product == nullptr || !counts) {
        ++restored.leftOut;
        continue;
      }
      // One line per product, as the cart keeps it.
      bool merged = false;
      for (CartLine& kept : cart.lines) {
        if (kept.product.id == product->id) {
          kept.quantity += quantity->get<int>();
          merged = true;
        }
      }
      if (!merged) cart.lines.append(CartLine{*product, quantity->get<int>()});
    }
  }
  cart.discountText = textOf(basket, "discountText", cart.discountText);
  cart.consumptionChargeText = textOf(basket, "consumptionChargeText", cart.consumptionChargeText);
  cart.tenderedText = textOf(basket, "tenderedText");
  cart.paymentMethod = methodOf(basket, {kCash, kCard, kTransfer, kSplit});
  cart.transferBank = optionalTextOf(basket, "transferBank");
  cart.otherBankText = textOf(basket, "otherBankText");
  cart.prescriptionRefText = textOf(basket, "prescriptionRefText");
  const auto payments = basket.find("payments");
  if (payments != basket.end() && payments->is_array()) {
    for (const Json& saved : *payments) {
      if (!saved.is_object()) continue;
      PaymentPart part;
      part.method = methodOf(saved, {kCash, kCard, kTransfer});
      part.amountText = textOf(saved, "amountText");
      part.transferBank = optionalTextOf(saved, "transferBank");
      part.otherBankText = textOf(saved, "otherBankText");
      cart.payments.append(part);
    }
  }
  if (cart.isSplit() && cart.payments.size() < 2) cart.payments = startingSplitParts();
  cart.heldSaleId = optionalTextOf(basket, "heldSaleId");
  cart.idempotencyKey = textOf(basket, "idempotencyKey", cart.idempotencyKey);
  return restored;
}

QString restoreQuestion(const Cart& cart, const QDateTime& savedAt, const QString& symbol,
                        const QDate& today) {
  const QDateTime local = savedAt.toLocalTime();
  const QString when = local.date() == today ? local.toString(QStringLiteral("HH:mm"))
                                             : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  qint64 units = 0;
  for (const CartLine& line : cart.lines) units += line.quantity;
  return QStringLiteral("Restore the basket from %1 — %2 %3, %4?")
      .arg(when, QString::number(units),
           units == 1 ? QStringLiteral("item") : QStringLiteral("items"),
           money(cart.total(), symbol));
}
