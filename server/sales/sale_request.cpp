#include "sale_request.h"

#include <orvanta_server/errors.h>

#include <cmath>

namespace orvanta::server::sales {

namespace {

RequestedLine readLine(const nlohmann::json& item) {
  if (!item.is_object()) throw badRequest("Each item must be an object.");
  const auto id = item.find("productId");
  if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    throw badRequest("Each item needs a product.");
  }
  std::optional<std::string> labelCode;
  if (const auto label = item.find("labelCode"); label != item.end() && !label->is_null()) {
    if (!label->is_string() || label->get_ref<const std::string&>().size() > 64) {
      throw badRequest("labelCode must be the text of a scale label.");
    }
    labelCode = label->get<std::string>();
  }
  const auto quantity = item.find("quantity");
  const char* quantityMessage = "Quantity must be a whole number from 1 to 100000.";
  if (quantity == item.end() || !quantity->is_number()) throw badRequest(quantityMessage);
  const double value = quantity->get<double>();
  // A label's own quantity is checked against the label when the line is priced.
  if (labelCode) {
    if (!std::isfinite(value) || value <= 0 || value > static_cast<double>(kMaxQuantity)) {
      throw badRequest(kLabelDisagrees);
    }
    return {id->get<std::string>(), value, labelCode};
  }
  if (!std::isfinite(value) || std::trunc(value) != value || value < 1 ||
      value > static_cast<double>(kMaxQuantity)) {
    throw badRequest(quantityMessage);
  }
  return {id->get<std::string>(), value, std::nullopt};
}

}  // namespace

CartRequest readCart(const JsonBody& body, const std::string& emptyMessage, bool allowSplit) {
  CartRequest cart;
  const nlohmann::json* items = body.optionalArray("items");
  if (items == nullptr || items->empty()) throw badRequest(emptyMessage);
  for (const auto& item : *items) cart.items.push_back(readLine(item));

  const auto discount = body.optionalNumber("discountAmount");
  if (discount && *discount < 0) throw badRequest("Discount can't be negative.");
  cart.discountAmount = discount.value_or(0);
  const auto charge = body.optionalNumber("consumptionCharge");
  if (charge && *charge < 0) throw badRequest("Consumption charge can't be negative.");
  cart.consumptionCharge = charge.value_or(0);

  cart.paymentMethod =
      (allowSplit ? body.optionalEnum("paymentMethod", {"CASH", "CARD", "TRANSFER", "SPLIT"})
                  : body.optionalEnum("paymentMethod", {"CASH", "CARD", "TRANSFER"}))
          .value_or("CASH");
  const auto bank = body.optionalTrimmedText("transferBank");
  // A bank only means something for a transfer; the till may leave a stale choice in the body.
  if (cart.paymentMethod == "TRANSFER") cart.transferBank = bank;
  return cart;
}

}  // namespace orvanta::server::sales
