#pragma once

#include <httplib.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvanta::test {

// A reverse proxy in front of a cloud's sync route, on a free loopback port: a shop pointed at it
// pushes through it. It can cut one push short at a chosen point, for killing the shop or the
// cloud between the cloud applying a batch and the shop hearing of it.
class SyncRelay {
 public:
  explicit SyncRelay(int cloudPort);
  ~SyncRelay();
  SyncRelay(const SyncRelay&) = delete;
  SyncRelay& operator=(const SyncRelay&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Where pushes go from now on (a restarted cloud listens on a new port).
  void setCloudPort(int port);
  // Lets `pass` more pushes through untouched; the one after is handed to the cloud and answered
  // there, then `cut` runs and the shop gets 502 in place of the cloud's answer. The future is
  // ready once `cut` has returned.
  std::future<void> cutAfter(int pass, std::function<void()> cut);

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int cloudPort_ = 0;
  int pass_ = 0;
  std::function<void()> cut_;
  std::promise<void> cutDone_;
};

}  // namespace orvanta::test
