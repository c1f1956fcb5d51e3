/*
 * Takes layouts apart recursively and looks up the widgets they hold directly.
 */
#include "widgets/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout) {
  // takeAt(0) moves the remaining items down and returns null once the layout is empty, which ends
  // the loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* nested = item->layout()) {
      clearLayout(nested);
      delete nested;  // the item is the nested layout itself
      continue;
    }
    delete item;
  }
}

QList<QWidget*> layoutWidgets(const QLayout* layout, const QString& objectName) {
  QList<QWidget*> widgets;
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* widget = layout->itemAt(i)->widget(); widget && widget->objectName() == objectName)
      widgets << widget;
  return widgets;
}
