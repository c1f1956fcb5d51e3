#pragma once

#include <orvanta_server/routes.h>

#include <cstdint>
#include <string>

namespace orvanta::server {

using RegisterRoutes = void (*)(Routes& routes);

// Adds a shop to the cloud service's database and prints what the shop needs to pair with it;
// answers the exit status.
using AddCloudShop = int (*)(Database& db, std::int64_t nowMs, const std::string& name);

// The whole program:
//   orvanta-server migrate deploy          brings DATABASE_URL up to this build's schema
//   orvanta-server                         serves on HOST (default loopback) and PORT
//   orvanta-server cloud                   serves as the business's cloud service
//   orvanta-server cloud add-shop "NAME"   pairs a shop with the cloud service (prints its key)
// Environment: DATABASE_URL ("file:" + path, or a postgresql:// URL), JWT_SECRET (at least 32
// characters), PORT (default 4100, 0 = any free port), HOST (optional), TLS_CERT_FILE and
// TLS_KEY_FILE (PEM files; both set = serve HTTPS).
int serverMain(int argc, char** argv, RegisterRoutes registerRoutes,
               AddCloudShop addCloudShop = nullptr);

}  // namespace orvanta::server
