#pragma once

#include <QLabel>

// One line of text, cut with an ellipsis at the right when the space is too narrow, so that a
// long name gives way to the fixed parts of its row. text() is what is shown; fullText() is the
// whole text, which is also the tooltip.
class ElidedLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString fullText READ fullText WRITE setFullText)

 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
};
