#include "rooms_routes.h"

namespace orvanta::server {

void registerRoomRoutes(Routes& routes) {
  rooms::registerRoomCrudRoutes(routes);
  rooms::registerReservationRoutes(routes);
}

}  // namespace orvanta::server
