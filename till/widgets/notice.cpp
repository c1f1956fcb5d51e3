/*
 * Shows a timed message near the bottom edge of a window. showNotice reuses the window's existing
 * notice or creates one, then present sets the text, places it and starts the timer whose timeout
 * deletes it. An event filter on the window repeats the placement on resize.
 */
#include "widgets/notice.h"

#include <QEvent>
#include <QTimer>

namespace {
constexpr int kMargin = 24;
constexpr int kMaxWidth = 560;
}  // namespace

Notice::Notice(QWidget* window) : QLabel(window), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("notice"));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setAttribute(Qt::WA_StyledBackground);
  timer_->setSingleShot(true);
  // The notice deletes itself, so a pointer from showNotice must not be kept past the timeout.
  connect(timer_, &QTimer::timeout, this, &QObject::deleteLater);
  window->installEventFilter(this);
}

void Notice::present(const QString& text, int ms) {
  setText(text);
  place();
  show();
  raise();
  // Starting a running timer restarts it, so a replacement text gets its full time.
  timer_->start(ms);
}

bool Notice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

void Notice::place() {
  const QWidget* window = parentWidget();
  // A window 400 wide allows 352 (400 - 48); one 1000 wide is capped at 560.
  const int width = qMin(kMaxWidth, window->width() - 2 * kMargin);
  const int textWidth = qMin(width, sizeHint().width());
  const int height =
      heightForWidth(textWidth) > 0 ? heightForWidth(textWidth) : sizeHint().height();
  setGeometry((window->width() - textWidth) / 2, window->height() - kMargin - height, textWidth,
              height);
}

Notice* currentNotice(QWidget* anyWidgetInWindow) {
  if (!anyWidgetInWindow) return nullptr;
  return anyWidgetInWindow->window()->findChild<Notice*>(QStringLiteral("notice"),
                                                         Qt::FindDirectChildrenOnly);
}

Notice* showNotice(QWidget* anyWidgetInWindow, const QString& text, int ms) {
  if (!anyWidgetInWindow) return nullptr;
  Notice* notice = currentNotice(anyWidgetInWindow);
  if (!notice) notice = new Notice(anyWidgetInWindow->window());
  notice->present(text, ms);
  return notice;
}
