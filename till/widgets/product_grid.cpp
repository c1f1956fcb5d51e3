/*
 * Places product cards in equal cells computed by hand, without a Qt layout. Changing the cards,
 * the column count or the widget's size runs relayout, which positions each card and updates the
 * minimum height from the same column and cell arithmetic.
 */
#include "widgets/product_grid.h"

#include <algorithm>
#include <cmath>

ProductGrid::ProductGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("productGrid"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void ProductGrid::setColumns(int columns) {
  if (fixedColumns_ == columns) return;
  fixedColumns_ = columns;
  updateGeometry();
  relayout();
}

int ProductGrid::columnsFor(int width) const {
  if (fixedColumns_ > 0) return fixedColumns_;
  // Adding one gap to the width offsets the last column having none: 480 gives 492 / 162 = 3
  // columns.
  return std::clamp((width + kGap) / (kMinCellWidth + kGap), 2, 4);
}

void ProductGrid::setCards(const QList<QWidget*>& cards) {
  for (QWidget* old : std::as_const(cards_)) {
    if (cards.contains(old)) continue;
    // Deletion is deferred, so hiding takes the card off screen at once.
    old->hide();
    old->deleteLater();
  }
  cards_ = cards;
  for (QWidget* card : cards_) {
    if (card->parentWidget() != this) card->setParent(this);
    card->show();
  }
  relayout();
}

int ProductGrid::heightFor(int width) const {
  const auto count = static_cast<int>(cards_.size());
  if (count == 0) return 0;
  const int columns = columnsFor(width);
  // Rounds up, so a part-filled last row counts: 5 cards in 3 columns need 2 rows.
  const int rows = (count + columns - 1) / columns;
  const double cellHeight = cellWidth(width) / kAspect;
  return static_cast<int>(std::ceil(rows * cellHeight + kGap * (rows - 1)));
}

void ProductGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

double ProductGrid::cellWidth(int width) const {
  const int columns = columnsFor(width);
  // The floor of 1 keeps cells positive when the gaps use up the whole width.
  return std::max(1.0, (width - kGap * (columns - 1)) / static_cast<double>(columns));
}

void ProductGrid::relayout() {
  const int columns = columnsFor(width());
  const double w = cellWidth(width());
  const double h = w / kAspect;
  for (int i = 0; i < cards_.size(); ++i) {
    const int row = i / columns;
    const int column = i % columns;
    cards_[i]->setGeometry(static_cast<int>(column * (w + kGap)),
                           static_cast<int>(row * (h + kGap)), static_cast<int>(w),
                           static_cast<int>(h));
  }
  const int needed = heightFor(width());
  // Setting the height only when it differs avoids needless layout passes from within a resize.
  if (minimumHeight() != needed) setMinimumHeight(needed);
}
