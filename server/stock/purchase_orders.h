#pragma once

// Purchase orders, and what a delivery received against one does to it.

#include <soci/soci.h>

#include <optional>
#include <set>
#include <string>

namespace orvanta::server::stock {

struct OrderOnFile {
  std::string id;
  std::string vendorId;
  std::string status;  // OPEN, RECEIVED or CLOSED
  std::set<std::string> productIds;
};

std::optional<OrderOnFile> findOrder(soci::session& sql, const std::string& id);

// Adds a delivered quantity to the order's line of the product.
void recordReceived(soci::session& sql, const std::string& orderId, const std::string& productId,
                    double quantity);

// Marks the order received once nothing is outstanding.
void closeIfComplete(soci::session& sql, const std::string& orderId);

}  // namespace orvanta::server::stock
