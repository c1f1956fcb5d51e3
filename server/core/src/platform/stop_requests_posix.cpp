#include <orvanta_server/platform/stop_requests.h>

#include <signal.h>
#include <unistd.h>

namespace orvanta::server::platform {

namespace {
sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}
}  // namespace

StopRequests::StopRequests() {
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// The signals stay blocked: one sent during shut-down must not end the process half-way.
StopRequests::~StopRequests() = default;

void StopRequests::wait() {
  const sigset_t signals = stopSignals();
  int received = 0;
  sigwait(&signals, &received);
}

// Every thread blocks SIGTERM, so a signal to the process stays pending until sigwait takes it,
// whether or not wait() has begun.
void StopRequests::wake() {
  kill(getpid(), SIGTERM);
}

}  // namespace orvanta::server::platform
