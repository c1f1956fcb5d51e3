#include "widgets/overlay_pin.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

OverlayPin::OverlayPin(QWidget* overlay, QWidget* anchor)
    : QObject(overlay), overlay_(overlay), anchor_(anchor) {
  overlay->setParent(anchor->parentWidget());
  anchor->installEventFilter(this);
  overlay->installEventFilter(this);
  place();
}

void OverlayPin::place() {
  if (!overlay_ || !anchor_) return;
  const QRect under = anchor_->geometry();
  const int width = under.width();
  const int height = overlay_->hasHeightForWidth() ? overlay_->heightForWidth(width)
                                                   : overlay_->sizeHint().height();
  // An anchor shorter than the overlay (an empty list) keeps its top, and the overlay hangs
  // down over what follows rather than up over what comes before.
  overlay_->setGeometry(under.left(), std::max(under.top(), under.bottom() + 1 - height), width,
                        height);
  overlay_->raise();
}

bool OverlayPin::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
      if (watched == anchor_) place();
      break;
    case QEvent::Show:
      if (watched == overlay_) place();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
