#pragma once

#include <QLabel>

class QTimer;

// The short notice at the bottom of a window, for the outcome of an action ("Printer removed",
// a failure text). One per window: a new notice replaces the one shown.
class Notice : public QLabel {
  Q_OBJECT
 public:
  explicit Notice(QWidget* window);

  // Shows `text` for `ms` milliseconds, then removes the notice.
  void present(const QString& text, int ms);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QTimer* timer_;
};

// Shows a notice at the bottom of the window that holds `anyWidgetInWindow`. objectName "notice".
Notice* showNotice(QWidget* anyWidgetInWindow, const QString& text, int ms = 4000);

// The notice currently shown in that window, or nullptr.
Notice* currentNotice(QWidget* anyWidgetInWindow);
