#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server::sales {

// POST /api/sales/{id}/returns and GET /api/sales/{id}/returns.
void registerReturnRoutes(Routes& routes);

}  // namespace orvanta::server::sales
