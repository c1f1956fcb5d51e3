#include <orvanta_server/server_main.h>

namespace orvanta::server {
void registerAllRoutes(Routes& routes);
}

int main(int argc, char** argv) {
  return orvanta::server::serverMain(argc, argv, &orvanta::server::registerAllRoutes);
}
