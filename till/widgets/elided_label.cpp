/*
 * Keeps the full text apart from the shown one and recomputes the cut whenever the text, width,
 * font or style changes.
 */
#include "widgets/elided_label.h"

#include <QEvent>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // Ignored lets a layout make the label narrower than its text.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(text);
  elide();
}

QSize ElidedLabel::minimumSizeHint() const {
  // Zero width removes the text's own minimum; the height still comes from QLabel.
  return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::elide() {
  // Before the first layout pass the label has no width yet; show the whole text until then.
  const QString shown = width() <= 0 || !isVisible()
                            ? full_
                            : fontMetrics().elidedText(full_, Qt::ElideRight, width());
  // Setting the same text again would only cause needless layout work.
  if (shown != text()) setText(shown);
}
