#pragma once

#include "cloud_address.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

namespace orvanta::server {

// What became of one batch sent to the cloud.
struct PushAnswer {
  enum class Kind { Applied, Unreachable, Refused, Failed };
  Kind kind = Kind::Failed;
  std::vector<std::string> applied;  // ids the cloud holds (Applied)
  std::string message;               // for the user (all but Applied)
};

// Sends batches to the cloud's POST /api/cloud/sync with the shop's key. HTTPS is verified
// against the system's CA store, or the file named by ORVANTA_CLOUD_CA_FILE.
class CloudClient {
 public:
  PushAnswer push(const CloudAddress& address, const std::string& syncKey, const std::string& body);
  // Breaks off a push in flight (from another thread, at shutdown).
  void cancel();

 private:
  std::mutex mutex_;
  std::shared_ptr<httplib::Client> active_;
  bool cancelled_ = false;
};

}  // namespace orvanta::server
