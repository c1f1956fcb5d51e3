#include "widgets/error_banner.h"

ErrorBanner::ErrorBanner(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("errorBanner"));
  // Messages come from the backend: never let them be read as markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setVisible(false);
}

void ErrorBanner::setMessage(const QString& message) {
  setText(message);
  setVisible(!message.isEmpty());
}
