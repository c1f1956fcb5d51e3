#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server::sales {

// GET /api/sales/z-report[?date=YYYY-MM-DD]: a day's takings by method, voids, refunds and net
// takings; today's without a date.
void zReport(Call& call);

}  // namespace orvanta::server::sales
