#pragma once

#include <QList>
#include <QWidget>

// The product tiles, in cells 0.82 as wide as tall: a fixed number of columns, or as many as fit
// with cells at least kMinCellWidth wide (2 to 4). Its minimum height follows its width, so a
// scroll area or a column around it makes room for every row.
class ProductGrid : public QWidget {
 public:
  static constexpr int kMinCellWidth = 150;

  explicit ProductGrid(QWidget* parent = nullptr);

  // 0 fits the columns to the width.
  void setColumns(int columns);
  int columnsFor(int width) const;

  // Takes the cards; old ones not among them go once the current event is done (one of them
  // may be the one being tapped).
  void setCards(const QList<QWidget*>& cards);

  int heightFor(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }
  QSize sizeHint() const override { return {480, heightFor(480)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr double kAspect = 0.82;
  static constexpr int kGap = 12;

  double cellWidth(int width) const;
  void relayout();

  int fixedColumns_ = 0;
  QList<QWidget*> cards_;
};
