/*
 * Lays a translucent child over the whole window and turns presses on it into a callback.
 */
#include "widgets/click_barrier.h"

#include <QMouseEvent>
#include <QPainter>

ClickBarrier::ClickBarrier(QWidget* window, std::function<void()> onClick)
    : QWidget(window), onClick_(std::move(onClick)) {
  setObjectName(QStringLiteral("dialogBarrier"));
  setGeometry(window->rect());
  // A child does not resize with its parent, so the window's resize events are watched.
  window->installEventFilter(this);
  raise();
  show();
}

void ClickBarrier::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, 80));
}

void ClickBarrier::mousePressEvent(QMouseEvent* event) {
  event->accept();
  onClick_();
}

bool ClickBarrier::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  // False lets the window handle the event too.
  return false;
}
