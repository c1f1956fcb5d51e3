#include <orvanta_server/platform/stop_requests.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvanta::server::platform {

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gStopRequested = false;
bool gFinished = false;

// Runs on a thread Windows starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  std::unique_lock lock(gMutex);
  gStopRequested = true;
  gChanged.notify_all();
  // After a close, log-off or shut-down event Windows ends the process as soon as the handler
  // returns: hold it back while the server stops, within the few seconds Windows allows.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    gChanged.wait_for(lock, std::chrono::seconds(4), [] { return gFinished; });
  }
  return TRUE;
}

}  // namespace

StopRequests::StopRequests() {
  {
    const std::lock_guard lock(gMutex);
    gStopRequested = false;
    gFinished = false;
  }
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopRequests::~StopRequests() {
  {
    const std::lock_guard lock(gMutex);
    gFinished = true;
  }
  gChanged.notify_all();
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

void StopRequests::wait() {
  std::unique_lock lock(gMutex);
  gChanged.wait(lock, [] { return gStopRequested; });
  gStopRequested = false;
}

void StopRequests::wake() {
  {
    const std::lock_guard lock(gMutex);
    gStopRequested = true;
  }
  gChanged.notify_all();
}

}  // namespace orvanta::server::platform
