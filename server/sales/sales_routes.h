#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server {

// Sales (create, list, z-report, void) and held sales.
void registerSalesRoutes(Routes& routes);

namespace sales {
void registerSaleRoutes(Routes& routes);
void registerHeldSaleRoutes(Routes& routes);
}  // namespace sales

}  // namespace orvanta::server
