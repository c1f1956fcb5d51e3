#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::test {

// The cloud's sync route as the shop sees it, served from this process on a free loopback port:
// takes a batch with the right key and answers every id as applied (or as `answer` decides).
// HTTPS when given a certificate and key file.
class FakeCloud {
 public:
  using Answer = std::function<nlohmann::json(const nlohmann::json& changes)>;

  explicit FakeCloud(std::string key, std::string certFile = {}, std::string keyFile = {});
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  int port() const { return port_; }
  // Replaces the default answer ({"applied": every id}).
  void answerWith(Answer answer);
  // Every change of every accepted request, in arrival order, and each request's size.
  std::vector<nlohmann::json> changes() const;
  std::vector<std::size_t> batchSizes() const;

 private:
  std::string key_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  Answer answer_;
  std::vector<nlohmann::json> changes_;
  std::vector<std::size_t> batchSizes_;
};

// A loopback port nothing listens on.
int closedPort();

}  // namespace orvanta::test
