#pragma once

#include <string>

namespace orvanta::server::sales {

// Where stored sales are read from: this server's own tables, or one shop's replica of them on
// the business's cloud service, whose rows carry the shop's id in shop_id.
struct SaleTables {
  const char* sales;
  const char* lines;
  const char* payments;
  const char* returns;
  const char* returnLines;
  bool perShop;

  // " AND <alias>.shop_id = <other>.shop_id" for replica tables, "" for our own.
  std::string sameShop(const char* alias, const char* other) const {
    if (!perShop) return "";
    return std::string(" AND ") + alias + ".shop_id = " + other + ".shop_id";
  }
};

inline constexpr SaleTables kOwnSales{"sales",        "sale_lines",        "sale_payments",
                                      "sale_returns", "sale_return_lines", false};

}  // namespace orvanta::server::sales
