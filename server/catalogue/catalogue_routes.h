#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server {

// Categories, products (with barcode lookup, low stock and missing-product reports), vendors and
// discount rules.
void registerCatalogueRoutes(Routes& routes);

namespace catalogue {
void registerCategoryRoutes(Routes& routes);
void registerProductRoutes(Routes& routes);
void registerVendorRoutes(Routes& routes);
void registerDiscountRoutes(Routes& routes);
}  // namespace catalogue

}  // namespace orvanta::server
