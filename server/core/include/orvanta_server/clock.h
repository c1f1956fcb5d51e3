#pragma once

#include <atomic>
#include <cstdint>

namespace orvanta::server {

// The server's notion of "now", in milliseconds since the Unix epoch.
// In a build made with its tests, ORVANTA_NOW (an ISO-8601 time) shifts it
// once at start so that tests can run the server at a chosen moment; the
// clock then keeps ticking. Other builds ignore it.
class Clock {
 public:
  Clock();
  std::int64_t nowMs() const;
  void setOffsetMs(std::int64_t offset) { offsetMs_ = offset; }

 private:
  std::atomic<std::int64_t> offsetMs_{0};
};

}  // namespace orvanta::server
