#include "widgets/click_outside_dialog.h"

#include "widgets/click_barrier.h"

ClickOutsideDialog::ClickOutsideDialog(QWidget* parent) : QDialog(parent) {}

ClickOutsideDialog::~ClickOutsideDialog() {
  _removeBarrier();
}

void ClickOutsideDialog::open() {
  setWindowModality(Qt::NonModal);
  show();
}

void ClickOutsideDialog::done(int result) {
  _removeBarrier();
  QDialog::done(result);
}

void ClickOutsideDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!barrier_ && parentWidget() != nullptr) {
    barrier_ = new ClickBarrier(parentWidget()->window(), [this] { reject(); });
  }
}

void ClickOutsideDialog::_removeBarrier() {
  // Possibly called from the barrier's own click: let it go once that event is done.
  if (barrier_) {
    barrier_->hide();
    barrier_->deleteLater();
  }
}
