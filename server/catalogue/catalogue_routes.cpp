#include "catalogue_routes.h"

namespace orvanta::server {

void registerCatalogueRoutes(Routes& routes) {
  catalogue::registerCategoryRoutes(routes);
  catalogue::registerProductRoutes(routes);
  catalogue::registerVendorRoutes(routes);
  catalogue::registerDiscountRoutes(routes);
}

}  // namespace orvanta::server
