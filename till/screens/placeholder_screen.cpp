#include "screens/placeholder_screen.h"

#include <QVBoxLayout>

#include "widgets/page_header.h"

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
  setObjectName(QStringLiteral("placeholderScreen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(title));
  layout->addStretch(1);
}
