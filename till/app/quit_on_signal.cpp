#include "app/quit_on_signal.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <signal.h>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvanta {

#ifdef Q_OS_UNIX
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// [0] is read by the event loop, [1] is written by the handler. Both ends are set up before any
// handler is installed and stay open for the life of the process.
int wakeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte into a non-blocking socket wakes the event loop.
// When the socket is already full a wake-up is pending anyway, so a failed write loses nothing.
void wakeEventLoop(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
  errno = savedErrno;
}

bool setFlags(int fd) {
  // Close-on-exec keeps these ends out of the detached backend the till starts.
  const int fdFlags = ::fcntl(fd, F_GETFD);
  const int statusFlags = ::fcntl(fd, F_GETFL);
  return fdFlags != -1 && statusFlags != -1 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != -1 &&
         ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) != -1;
}

void installHandlers(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : kSignals) {
    struct sigaction previous = {};
    // A signal ignored when the till was started (as nohup or a background job does) stays ignored.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

void quitOnTerminationSignals(QCoreApplication& application) {
  if (wakeFds[0] != -1) return;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  if (!setFlags(fds[0]) || !setFlags(fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  wakeFds[0] = fds[0];
  wakeFds[1] = fds[1];

  auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
    char drained[64];
    while (::read(wakeFds[0], drained, sizeof drained) > 0) {
    }
    notifier->setEnabled(false);
    // A second signal while shutting down ends the process at once, as users expect of a
    // repeated Ctrl+C.
    installHandlers(SIG_DFL);
    // exit() rather than quit(): a stop request must not wait for windows to agree to close,
    // and it also ends any modal dialog's nested loop.
    QCoreApplication::exit(0);
  });

  installHandlers(wakeEventLoop);
}

#else

void quitOnTerminationSignals(QCoreApplication&) {}

#endif

}  // namespace orvanta
