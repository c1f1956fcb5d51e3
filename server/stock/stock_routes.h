#pragma once

namespace orvanta::server {
class Routes;
}

namespace orvanta::server::stock {

// Deliveries received from vendors (deliveries.cpp).
void registerDeliveryRoutes(Routes& routes);
// Shelf counts (counts.cpp).
void registerCountRoutes(Routes& routes);
// Purchase orders (purchase_orders.cpp).
void registerOrderRoutes(Routes& routes);
// Stock value and movements over a period (stock_reports.cpp).
void registerReportRoutes(Routes& routes);

}  // namespace orvanta::server::stock
