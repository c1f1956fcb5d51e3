#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server::sales {

// GET /api/sales/z-report: today's takings by method, voids, refunds and net takings.
void zReport(Call& call);

}  // namespace orvanta::server::sales
