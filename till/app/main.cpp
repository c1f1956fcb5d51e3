#include <QApplication>

#include "app/orvanta_app.h"
#include "app/quit_on_signal.h"
#include "theme/fonts.h"
#include "theme/icons.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // These name the per-user folders: preferences, the local backend's data and logs.
  QApplication::setOrganizationName(QStringLiteral("Orvanta"));
  QApplication::setApplicationName(QStringLiteral("Orvanta"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
  QApplication::setWindowIcon(appIcon());
  loadFonts();
  // A stop request ends the run like closing the window does: destructors run, status 0.
  orvanta::quitOnTerminationSignals(application);

  OrvantaApp window;
  window.setMinimumSize(720, 560);
  window.placeOnScreen();
  window.show();
  return QApplication::exec();
}
