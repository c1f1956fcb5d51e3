#pragma once

#include <QWidget>
#include <functional>

// Covers a window behind a dialog: it dims it, keeps clicks from reaching it, and a click on it
// runs `onClick` (closing the dialog). A Qt modal dialog would drop those clicks before anyone
// sees them, so dialogs that close on a click outside use this in place of Qt's modality.
class ClickBarrier : public QWidget {
 public:
  ClickBarrier(QWidget* window, std::function<void()> onClick);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onClick_;
};
