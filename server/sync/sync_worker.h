#pragma once

#include "cloud_client.h"

#include <orvanta_server/context.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace orvanta::server {

// How one push ended: ok, or the status and message "Sync now" answers.
struct SyncOutcome {
  bool ok = false;
  int status = 500;
  std::string message;
};

// Pushes this install's outbox to the cloud from one thread: when cloud sync is on with an
// address and key, at the chosen interval (sooner, with back-off, after a failure), and whenever
// "Sync now" asks. One push runs at a time; a push sends what was queued when it began.
class SyncWorker : public BackgroundTask {
 public:
  explicit SyncWorker(ServerContext& context);
  ~SyncWorker() override;

  void start() override;
  void stop() override;

  // Asks for a push and waits for one that began after the call.
  SyncOutcome syncNow();

 private:
  void run();
  SyncOutcome push();
  // When the next scheduled push is due, in steady-clock milliseconds.
  std::int64_t nextDueAfter(const SyncOutcome& outcome);

  ServerContext& context_;
  CloudClient client_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool stopping_ = false;
  std::uint64_t requested_ = 0;  // "Sync now" requests so far
  std::uint64_t served_ = 0;     // requests the last finished push covered
  SyncOutcome last_;
  int failures_ = 0;
  std::thread thread_;
};

}  // namespace orvanta::server
