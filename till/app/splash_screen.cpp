/*
 * Centres one ring in a single-cell grid; Qt parenting gives this widget ownership of both.
 */
#include "app/splash_screen.h"

#include <QGridLayout>

#include "widgets/busy_ring.h"

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splashScreen"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new BusyRing(36), 0, 0, Qt::AlignCenter);
}
