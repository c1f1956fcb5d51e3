#pragma once

#include "attendance_rules.h"

#include <orvanta_server/routes.h>

namespace orvanta::server::attendance {

// The stored policy, or the defaults when none has been saved yet.
Policy loadPolicy(soci::session& sql);

void registerPolicyRoutes(Routes& routes);
void registerScanRoutes(Routes& routes);
void registerReportRoutes(Routes& routes);

}  // namespace orvanta::server::attendance
