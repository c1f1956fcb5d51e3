#include "screens/settings/branding_card_flow.h"

#include <QWidget>
#include <algorithm>

CardFlowLayout::CardFlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

CardFlowLayout::~CardFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void CardFlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* CardFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize CardFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void CardFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int CardFlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;  // hidden cards take no place
    const int width = std::min(item->sizeHint().width(), std::max(area.width(), 1));
    if (x > area.x() && x + width > area.right() + 1) {
      x = area.x();
      y += rowHeight + gap_;
      rowHeight = 0;
    }
    const int height =
        item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    if (apply) item->setGeometry(QRect(x, y, width, height));
    x += width + gap_;
    rowHeight = std::max(rowHeight, height);
  }
  const QMargins margins = contentsMargins();
  return y + rowHeight - rect.y() + margins.bottom();
}
