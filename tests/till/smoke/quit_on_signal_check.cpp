// Sends the given stop signal to itself once the event loop runs and exits with the event loop's
// result: 0 when the signal ended the loop cleanly. A signal that is not handled kills the
// process instead, and a loop that never ends is stopped by the watchdog with status 2.
// Usage: quit_on_signal_check TERM|INT
#include <QCoreApplication>
#include <QTimer>

#include <cstring>

#include <signal.h>

#include "app/quit_on_signal.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 2) return 64;
  const int signalNumber = std::strcmp(argv[1], "INT") == 0 ? SIGINT : SIGTERM;

  orvanta::quitOnTerminationSignals(application);
  QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });
  return QCoreApplication::exec();
}
