#include "screens/stock/delivery_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;

DeliveryDialog::DeliveryDialog(const Delivery& delivery, const QString& currencySymbol,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("deliveryDialog"));
  setWindowTitle(QStringLiteral("Delivery"));
  resize(680, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(8);
  auto* title = label(QStringLiteral("Delivery from ") + delivery.vendorName, 16, 600);
  title->setObjectName(QStringLiteral("deliveryTitle"));
  title->setWordWrap(true);
  layout->addWidget(title);
  auto* facts = label(QStringLiteral("Received %1 by %2 · invoice %3")
                          .arg(localTimeText(delivery.createdAt), delivery.createdByName,
                               delivery.invoiceNumber.value_or(QStringLiteral("—"))),
                      13, 400, QStringLiteral("faint"));
  facts->setObjectName(QStringLiteral("deliveryFacts"));
  facts->setWordWrap(true);
  layout->addWidget(facts);
  if (delivery.note) {
    auto* note = label(*delivery.note, 13);
    note->setObjectName(QStringLiteral("deliveryNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
  }

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 8, 0);
  rows->setSpacing(0);
  const auto addRow = [&](const QString& name, const QString& quantity, const QString& cost,
                          const QString& total, bool head) {
    auto* row = new QWidget;
    if (!head) row->setObjectName(QStringLiteral("deliveryLine"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    const QString tone = head ? QStringLiteral("faint") : QString();
    const int weight = head ? 600 : 400;
    auto* nameLabel = catalogue::elidedLabel(name, head ? 12 : 14, weight, tone);
    nameLabel->setObjectName(QStringLiteral("lineName"));
    line->addWidget(nameLabel, 1);
    int column = 0;
    for (const QString& text : {quantity, cost, total}) {
      static const char* names[] = {"lineQuantity", "lineCost", "lineTotal"};
      auto* cell = label(text, head ? 12 : 14, weight, tone);
      cell->setObjectName(QString::fromLatin1(names[column++]));
      cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      cell->setFixedWidth(120);
      line->addWidget(cell);
    }
    rows->addWidget(row);
  };
  addRow(QStringLiteral("Product"), QStringLiteral("Quantity"), QStringLiteral("Unit cost"),
         QStringLiteral("Line total"), true);
  for (const DeliveryLine& line : delivery.lines) {
    rows->addWidget(catalogue::divider());
    addRow(line.productName, quantityText(line.quantity), money(line.unitCost, currencySymbol),
           money(line.lineTotal, currencySymbol), false);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);

  auto* total =
      label(QStringLiteral("Total cost ") + money(delivery.totalCost, currencySymbol), 15, 600);
  total->setObjectName(QStringLiteral("deliveryDialogTotal"));
  total->setAlignment(Qt::AlignRight);
  layout->addWidget(total);
  auto* buttons = new QHBoxLayout;
  auto* pdf = button(QStringLiteral("Save PDF"), QStringLiteral("deliveryDialogPdfButton"));
  connect(pdf, &QPushButton::clicked, this, &DeliveryDialog::pdfWanted);
  buttons->addWidget(pdf);
  buttons->addStretch(1);
  auto* close = button(QStringLiteral("Close"), QStringLiteral("deliveryDialogCloseButton"),
                       QStringLiteral("primary"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}
