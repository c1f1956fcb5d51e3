#pragma once

#include <orvanta_server/routes.h>

namespace orvanta::server {

using RegisterRoutes = void (*)(Routes& routes);

// The whole program:
//   orvanta-server migrate deploy   brings DATABASE_URL up to this build's schema
//   orvanta-server                  serves on HOST (default loopback) and PORT
// Environment: DATABASE_URL ("file:" + path), JWT_SECRET (at least 32
// characters), PORT (default 4100, 0 = any free port), HOST (optional).
int serverMain(int argc, char** argv, RegisterRoutes registerRoutes);

}  // namespace orvanta::server
