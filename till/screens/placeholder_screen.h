#pragma once

#include <QWidget>

// Stands in for a screen that is not part of this build yet: its page header and nothing else.
// objectName "placeholderScreen".
class PlaceholderScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);

  QString title() const { return title_; }

 private:
  QString title_;
};
