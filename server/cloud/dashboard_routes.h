#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server {

// The owner's dashboard: its pages at "/" and "/assets/...", and the JSON it reads under
// "/api/dashboard/", signed in with a session cookie.
void registerDashboardRoutes(Routes& routes);

}  // namespace orvanta::server
