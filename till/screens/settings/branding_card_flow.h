#pragma once

#include <QLayout>
#include <QList>

// Lays fixed-width cards side by side and starts a new row when the next card would not fit,
// so the settings cards use a wide window and still stack on a narrow one. Cards in a row are
// top-aligned; each row is as tall as its tallest card.
class CardFlowLayout : public QLayout {
 public:
  explicit CardFlowLayout(int spacing, QWidget* parent = nullptr);
  ~CardFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items inside `rect` (when `apply`) and returns the height they take.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
};
