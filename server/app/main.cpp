#include <orvanta_server/server_main.h>

namespace orvanta::server {
void registerAllRoutes(Routes& routes);
int addCloudShop(Database& db, std::int64_t nowMs, const std::string& name);
}  // namespace orvanta::server

int main(int argc, char** argv) {
  return orvanta::server::serverMain(argc, argv, &orvanta::server::registerAllRoutes,
                                     &orvanta::server::addCloudShop);
}
