#include "sales_routes.h"

namespace orvanta::server {

void registerSalesRoutes(Routes& routes) {
  sales::registerSaleRoutes(routes);
  sales::registerHeldSaleRoutes(routes);
}

}  // namespace orvanta::server
