#pragma once

#include <orvanta_server/clock.h>
#include <orvanta_server/db.h>

#include <string>

namespace orvanta::server {

// What every route handler can reach, for the life of the process.
struct ServerContext {
  Database& db;
  Clock& clock;
  std::string jwtSecret;
  // Running as the business's cloud service (`orvanta-server cloud`), which serves the routes
  // shops sync to and owners read from.
  bool cloudService = false;
};

}  // namespace orvanta::server
