#pragma once

#include <QLabel>

// The inline error box under a form or list. With an empty message it is hidden but keeps the
// room of one line, so that an error appearing does not move the button under the pointer (a
// longer message still grows it); otherwise it shows the message in `danger` on `dangerSoft`.
// objectName "errorBanner".
class ErrorBanner : public QLabel {
  Q_OBJECT
 public:
  explicit ErrorBanner(QWidget* parent = nullptr);

  QString message() const { return message_; }
  void setMessage(const QString& message);
  void clearMessage() { setMessage({}); }

 private:
  QString message_;
};
