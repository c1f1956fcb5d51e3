#pragma once

// The stock routes' shared readings of a request and of stored rows.

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server {
class Call;
class KeptStatement;
}  // namespace orvanta::server

namespace orvanta::server::stock {

struct StockedProduct {
  std::string id;
  std::string name;
  bool unlimited = false;
  double stockQty = 0;
  double costPrice = 0;
  std::optional<std::string> vendorId;
  std::optional<std::string> categoryId;
};

std::optional<StockedProduct> findStockedProduct(soci::session& sql, const std::string& id);

// A column as JSON: null for NULL, else its text.
nlohmann::json textOrNull(const KeptStatement& q, int column);

// The business's name and currency symbol, for documents.
struct BusinessHeading {
  std::string name;
  std::string currencySymbol = "\u20A6";
};
BusinessHeading businessHeading(soci::session& sql);

// A quantity as people write it: "3", "2.5", "0.125".
std::string quantityText(double quantity);

// A quantity that is a positive number with at most three decimals, or a 400 naming `label`.
double positiveQuantity(const nlohmann::json& value, const std::string& label);

}  // namespace orvanta::server::stock
