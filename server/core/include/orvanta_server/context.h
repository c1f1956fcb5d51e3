#pragma once

#include <orvanta_server/clock.h>
#include <orvanta_server/db.h>

#include <memory>
#include <string>
#include <vector>

namespace orvanta::server {

// Work a domain runs beside the routes (a worker thread). Started once the server listens,
// stopped before the database closes; stop() must return only when the work has ended.
class BackgroundTask {
 public:
  virtual ~BackgroundTask() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

// What every route handler can reach, for the life of the process.
struct ServerContext {
  Database& db;
  Clock& clock;
  std::string jwtSecret;
  // Running as the business's cloud service (`orvanta-server cloud`), which serves the routes
  // shops sync to and owners read from.
  bool cloudService = false;
  // Registered by route functions; the server starts and stops them.
  std::vector<std::shared_ptr<BackgroundTask>> background = {};
};

}  // namespace orvanta::server
