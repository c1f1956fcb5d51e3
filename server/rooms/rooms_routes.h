#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server::rooms {

void registerRoomCrudRoutes(Routes& routes);
void registerReservationRoutes(Routes& routes);

}  // namespace orvanta::server::rooms
