/*
 * Declares the functions that add the staff routes, one for each group.
 */
#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server::staff {

void registerAccountRoutes(Routes& routes);
void registerPayrollRoutes(Routes& routes);
void registerIdCardRoutes(Routes& routes);

}  // namespace orvanta::server::staff
