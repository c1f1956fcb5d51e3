#include "support/widget_driving.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QTest>

namespace test_support {

bool has(QWidget* parent, const char* name) {
  return parent->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr;
}

void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Backspace);
  else
    QTest::keyClicks(edit, text);
}

void press(QWidget* target, std::optional<QPoint> at) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QWidget* parent = target->parentWidget(); parent; parent = parent->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(parent))
      scroll->ensureWidgetVisible(target, 0, 0);
  // A check box only answers clicks on its box and caption, which sit at its left end.
  if (at)
    QTest::mouseClick(target, Qt::LeftButton, {}, *at);
  else if (qobject_cast<QCheckBox*>(target))
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
  else
    QTest::mouseClick(target, Qt::LeftButton);
}

}  // namespace test_support
