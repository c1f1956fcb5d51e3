#pragma once

#include <QWidget>

// What the window shows while the till starts: an empty page with a spinning ring in its
// centre. objectName "splashScreen".
class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SplashScreen(QWidget* parent = nullptr);
};
