#include "sale_receipt.h"

namespace orvanta::server::sales {

namespace {

nlohmann::json orNull(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

nlohmann::json saleReceipt(const nlohmann::json& sale, const ShopSettings& shop) {
  nlohmann::json items = nlohmann::json::array();
  for (const nlohmann::json& line : sale["items"]) {
    items.push_back({{"name", line["name"]},
                     {"quantity", line["quantity"]},
                     {"unitPrice", line["unitPrice"]},
                     {"lineTotal", line["lineTotal"]}});
  }
  nlohmann::json payments = nlohmann::json::array();
  for (const nlohmann::json& part : sale["payments"]) {
    payments.push_back({{"method", part["method"]},
                        {"amount", part["amount"]},
                        {"appliedAmount", part["appliedAmount"]},
                        {"transferBank", part["transferBank"]}});
  }
  return {
      {"saleId", sale["id"]},
      {"receiptNumber", sale["receiptNumber"]},
      {"tenantName", shop.businessName},
      {"businessName", shop.businessName},
      {"companyPhone", orNull(shop.companyPhone)},
      {"companyEmail", orNull(shop.companyEmail)},
      {"companyWebsite", orNull(shop.companyWebsite)},
      {"createdAt", sale["createdAt"]},
      {"deviceId", sale["terminalId"]},
      {"items", std::move(items)},
      {"subtotal", sale["subtotal"]},
      {"discountAmount", sale["discountAmount"]},
      {"appliedDiscountRule", sale["appliedDiscountRule"]},
      {"taxRate", sale["taxRate"]},
      {"taxAmount", sale["taxAmount"]},
      {"consumptionCharge", sale["consumptionCharge"]},
      {"total", sale["total"]},
      {"paymentMethod", sale["paymentMethod"]},
      {"payments", std::move(payments)},
      {"amountTendered", sale["amountTendered"]},
      {"changeDue", sale["changeDue"]},
      {"transferBank", sale["transferBank"]},
      {"prescriptionRef", sale["prescriptionRef"]},
      {"cashierName", sale["cashierName"]},
      {"returnPolicy", orNull(shop.returnPolicy)},
      {"currencySymbol", shop.currencySymbol},
  };
}

}  // namespace orvanta::server::sales
