#pragma once

#include <QLabel>

// The inline error box under a form or list. With an empty message it is hidden and takes no
// space in its layout; otherwise it shows the message in `danger` on `dangerSoft`.
// objectName "errorBanner".
class ErrorBanner : public QLabel {
  Q_OBJECT
 public:
  explicit ErrorBanner(QWidget* parent = nullptr);

  QString message() const { return text(); }
  void setMessage(const QString& message);
  void clearMessage() { setMessage({}); }
};
