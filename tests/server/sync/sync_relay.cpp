/*
 * Passes each POST on the sync route to the cloud's port on loopback with its Authorization header
 * and body, and returns the cloud's answer, or 502 when none came. The handler runs on the
 * server's threads while a test may change the port or arm a cut from its own, so mutex_ guards
 * that state.
 */
#include "sync_relay.h"

#include <chrono>
#include <utility>

namespace orvanta::test {

SyncRelay::SyncRelay(int cloudPort) : cloudPort_(cloudPort) {
  server_.Post("/api/cloud/sync", [this](const httplib::Request& request,
                                         httplib::Response& response) {
    int target = 0;
    std::function<void()> cut;
    std::promise<void> cutDone;
    {
      std::lock_guard lock(mutex_);
      target = cloudPort_;
      // With `pass` 2 the count reads 2, 1, then 0, so the third push takes the cut, once. It runs
      // after the lock is released, so it may call setCloudPort.
      if (cut_ && pass_-- == 0) {
        cut = std::exchange(cut_, nullptr);
        cutDone = std::exchange(cutDone_, {});
      }
    }
    httplib::Client cloud("127.0.0.1", target);
    cloud.set_read_timeout(120);
    const httplib::Headers headers = {{"Authorization", request.get_header_value("Authorization")}};
    const auto answer = cloud.Post("/api/cloud/sync", headers, request.body, "application/json");
    if (cut) {
      cut();
      cutDone.set_value();
      response.status = 502;
      return;
    }
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    response.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SyncRelay::~SyncRelay() {
  server_.stop();
  thread_.join();
}

void SyncRelay::setCloudPort(int port) {
  std::lock_guard lock(mutex_);
  cloudPort_ = port;
}

std::future<void> SyncRelay::cutAfter(int pass, std::function<void()> cut) {
  std::lock_guard lock(mutex_);
  pass_ = pass;
  cut_ = std::move(cut);
  cutDone_ = {};
  return cutDone_.get_future();
}

}  // namespace orvanta::test
