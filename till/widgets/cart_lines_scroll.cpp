#include "widgets/cart_lines_scroll.h"

#include <QEvent>
#include <QTimer>
#include <algorithm>

CartLinesScroll::CartLinesScroll(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("cartLinesScroll"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CartLinesScroll::showLine(QWidget* line) {
  shown_ = line;
  ensureWidgetVisible(line, 0, 0);
}

void CartLinesScroll::setKeepAll(bool keepAll) {
  keepAll_ = keepAll;
  fit();
}

void CartLinesScroll::fit() {
  setMaximumHeight(keepAll_ ? QWIDGETSIZE_MAX : allLines());
  updateGeometry();
}

QSize CartLinesScroll::sizeHint() const {
  return {QScrollArea::sizeHint().width(),
          keepAll_ ? allLines() : std::min(allLines(), kSqueezedHeight)};
}

// New lines are laid out a moment after they are added (once shown): ask for room again then,
// and bring the line last scanned or tapped into view once it has its place.
bool CartLinesScroll::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() &&
      (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
    if (event->type() == QEvent::LayoutRequest) fit();
    if (shown_ != nullptr) {
      QTimer::singleShot(0, this, [this] {
        if (shown_ != nullptr) ensureWidgetVisible(shown_, 0, 0);
      });
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

int CartLinesScroll::allLines() const {
  return (widget() != nullptr ? widget()->sizeHint().height() : 0) + 2 * frameWidth();
}
