#include "attendance_routes.h"

namespace orvanta::server {

void registerAttendanceRoutes(Routes& routes) {
  attendance::registerPolicyRoutes(routes);
  attendance::registerScanRoutes(routes);
  attendance::registerReportRoutes(routes);
}

}  // namespace orvanta::server
