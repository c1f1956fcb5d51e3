#pragma once

// Requests from the operating system to stop the server: SIGTERM and SIGINT on POSIX; a console
// control event (Ctrl+C, Ctrl+Break, closing the console window, log-off, shut-down) on Windows.

namespace orvanta::server::platform {

// Takes over the process's stop requests while it exists; one at a time.
class StopRequests {
 public:
  // On POSIX this blocks SIGTERM and SIGINT in the calling thread, so create it before any other
  // thread starts (they inherit the mask); it also ignores SIGPIPE, so that writing to a closed
  // connection fails instead of ending the process. On Windows it installs a console control
  // handler.
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // Blocks until a stop is requested or wake() is called.
  void wait();
  // Ends the current or the next wait() without a stop request.
  void wake();
};

}  // namespace orvanta::server::platform
