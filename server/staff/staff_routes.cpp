/*
 * Registers the account, payroll and ID card routes of staff with one call.
 */
#include "staff_routes.h"

namespace orvanta::server {

void registerStaffRoutes(Routes& routes) {
  staff::registerAccountRoutes(routes);
  staff::registerPayrollRoutes(routes);
  staff::registerIdCardRoutes(routes);
}

}  // namespace orvanta::server
