#include "sales_routes.h"

#include "returns.h"

namespace orvanta::server {

void registerSalesRoutes(Routes& routes) {
  sales::registerSaleRoutes(routes);
  sales::registerHeldSaleRoutes(routes);
  sales::registerReturnRoutes(routes);
}

}  // namespace orvanta::server
