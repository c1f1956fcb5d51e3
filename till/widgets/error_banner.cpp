#include "widgets/error_banner.h"

ErrorBanner::ErrorBanner(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("errorBanner"));
  // Messages come from the backend: never let them be read as markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  QSizePolicy policy = sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  setMessage({});
}

void ErrorBanner::setMessage(const QString& message) {
  message_ = message;
  // Hidden, a single blank keeps the height of one line of text.
  setText(message.isEmpty() ? QStringLiteral(" ") : message);
  setVisible(!message.isEmpty());
}
