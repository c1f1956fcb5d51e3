#pragma once

#include <soci/soci.h>

#include <optional>
#include <string>

namespace orvanta::server::sales {

// The business details a sale and its receipt need.
struct ShopSettings {
  std::string businessName;
  std::string softwareName = "Orvanta";
  double taxRate = 0;
  std::string currencySymbol = "\u20A6";
  std::optional<std::string> companyPhone;
  std::optional<std::string> companyEmail;
  std::optional<std::string> companyWebsite;
  std::optional<std::string> returnPolicy;
};

// The one business of this install; defaults before setup has run.
ShopSettings loadShopSettings(soci::session& sql);

}  // namespace orvanta::server::sales
