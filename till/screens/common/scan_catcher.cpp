#include "screens/common/scan_catcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

namespace {

std::function<qint64()>& keyClockSlot() {
  static std::function<qint64()> clock;
  return clock;
}

qint64 keyClockMicros() {
  return keyClockSlot() ? keyClockSlot()() : orvanta::ScanBurstDetector::steadyMicros();
}

}  // namespace

void ScanCatcher::setKeyClock(std::function<qint64()> microsNow) {
  keyClockSlot() = std::move(microsNow);
}

ScanCatcher::ScanCatcher(QWidget* screen)
    : QObject(screen), screen_(screen), detector_(keyClockMicros) {
  qApp->installEventFilter(this);
}

bool ScanCatcher::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches the window object first and is then handed to the focus widget and its
  // parents, each a delivery seen here again: the window's copy counts, once.
  if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
  if (!screen_->isVisible() || watched != screen_->window()->windowHandle()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // The key goes to the focus widget: a burst is what went into one of them.
  const orvanta::ScanBurstDetector::Verdict verdict =
      detector_.keyPressed(key->key(), key->text(), QApplication::focusWidget());
  if (verdict.burstBegins) {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    burstField_ = field != nullptr && screen_->isAncestorOf(field) ? field : nullptr;
    if (burstField_) {
      burstText_ = field->text();
      burstCursor_ = field->cursorPosition();
      burstModified_ = field->isModified();
    }
  }
  if (!verdict.scan) return false;
  _restoreField();
  emit scanned(*verdict.scan);
  return true;
}

void ScanCatcher::_restoreField() {
  QLineEdit* field = burstField_;
  burstField_ = nullptr;
  if (field == nullptr || field->text() == burstText_) return;
  field->setText(burstText_);
  field->setCursorPosition(burstCursor_);
  // What the person had typed there still counts as typed.
  field->setModified(burstModified_);
  emit field->textEdited(burstText_);
}
