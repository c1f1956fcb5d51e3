#include "screens/selling/sale_detail_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "models/json_read.h"
#include "screens/common/report_parts.h"
#include "widgets/money_text.h"
#include "widgets/themed_icon.h"
#include "widgets/time_text.h"

using report_parts::textLabel;

ReportSale ReportSale::fromJson(const nlohmann::json& json) {
  const RecordReader read("Sale", json);
  ReportSale sale;
  sale.id = read.text("id");
  sale.receiptNumber = read.optionalText("receiptNumber");
  sale.createdAt = read.text("createdAt", {});
  if (const auto cashier = read.nested("cashier")) {
    sale.cashierName = cashier->text("name", {});
    sale.cashierStaffCode = cashier->optionalText("staffCode");
  }
  if (json.contains("items") && !json.at("items").is_null()) {
    const auto& items = json.at("items");
    if (!items.is_array()) throw RecordError("Sale", "items", "expected a list");
    for (const auto& item : items) {
      const RecordReader line("Sale.items", item);
      line.number("quantity", 0);  // type check; shown as it came
      const auto quantity = item.find("quantity");
      ReportSale::Line shown;
      shown.quantity = quantity == item.end() || quantity->is_null()
                           ? QStringLiteral("0")
                           : report_parts::numberAsIs(*quantity);
      shown.name = line.text("name", {});
      shown.lineTotal = line.number("lineTotal", 0);
      shown.id = line.text("id", {});
      shown.sold = line.number("quantity", 0);
      shown.returned = line.wholeNumber("returnedQuantity", 0);
      shown.unitPrice = line.number("unitPrice", 0);
      sale.items.append(shown);
    }
  }
  sale.paymentMethod = read.text("paymentMethod", {});
  sale.status = read.text("status", {});
  sale.subtotal = read.number("subtotal", 0);
  sale.discountAmount = read.number("discountAmount", 0);
  sale.taxAmount = read.number("taxAmount", 0);
  sale.consumptionCharge = read.number("consumptionCharge", 0);
  sale.total = read.number("total", 0);
  sale.prescriptionRef = read.optionalText("prescriptionRef");
  sale.hasReturns = read.boolean("hasReturns", false);
  sale.refundedTotal = read.number("refundedTotal", 0);
  sale.voidedAt = read.optionalText("voidedAt");
  sale.voidedByName = read.optionalText("voidedByName");
  sale.voidReason = read.optionalText("voidReason");
  return sale;
}

bool ReportSale::mayTakeReturns() const {
  return !isVoided() && std::any_of(items.begin(), items.end(), [](const Line& line) {
    return !line.id.isEmpty() && line.returnable() > 0;
  });
}

namespace {

// A label on the left and its value on the right; the value carries "detail:<label>".
QHBoxLayout* detailRow(const QString& label, const QString& value, int pixelSize = 12,
                       int weight = 400) {
  auto* row = new QHBoxLayout;
  row->addWidget(textLabel(label, pixelSize, weight));
  row->addStretch(1);
  auto* shown = textLabel(value, pixelSize, weight);
  shown->setObjectName(QStringLiteral("detail:") + label);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(shown);
  return row;
}

}  // namespace

SaleDetailDialog::SaleDetailDialog(const ReportSale& sale, const QString& currencySymbol,
                                   bool mayReturn, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("saleDetailDialog"));
  setWindowTitle(QStringLiteral("Sale detail"));
  setFixedWidth(360);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(8);

  layout->addWidget(textLabel(QStringLiteral("Sale detail"), 16, 600));
  if (sale.receiptNumber) {
    auto* number = textLabel(QStringLiteral("Receipt ") + *sale.receiptNumber, 13, 600);
    number->setObjectName(QStringLiteral("saleReceiptNumber"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(number);
  }
  auto* when = textLabel(localTimeText(sale.createdAt), 12, 400, QStringLiteral("faint"));
  when->setObjectName(QStringLiteral("saleCreatedAt"));
  layout->addWidget(when);

  auto* cashierRow = new QHBoxLayout;
  cashierRow->setSpacing(6);
  cashierRow->addWidget(makeIconLabel(QStringLiteral("person"), 16));
  QString cashier = sale.cashierName;
  if (sale.cashierStaffCode) cashier += QStringLiteral(" (") + *sale.cashierStaffCode + ')';
  auto* cashierLabel = textLabel(cashier, 13);
  cashierLabel->setObjectName(QStringLiteral("saleCashier"));
  cashierRow->addWidget(cashierLabel);
  cashierRow->addStretch(1);
  layout->addLayout(cashierRow);

  layout->addWidget(report_parts::divider());
  for (const auto& item : sale.items) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("saleLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    QString text = item.quantity + QStringLiteral(" × ") + item.name;
    if (item.returned > 0) text += QStringLiteral(" (%1 returned)").arg(item.returned);
    auto* label = textLabel(text, 13);
    label->setObjectName(QStringLiteral("lineLabel"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto* amount = textLabel(money(item.lineTotal, currencySymbol), 13);
    amount->setObjectName(QStringLiteral("lineTotal"));
    row->addWidget(amount, 0, Qt::AlignTop);
    layout->addWidget(line);
  }
  layout->addWidget(report_parts::divider());

  layout->addLayout(detailRow(QStringLiteral("Subtotal"), money(sale.subtotal, currencySymbol)));
  layout->addLayout(
      detailRow(QStringLiteral("Discount"), money(std::fabs(sale.discountAmount), currencySymbol)));
  layout->addLayout(detailRow(QStringLiteral("Tax"), money(sale.taxAmount, currencySymbol)));
  layout->addLayout(detailRow(QStringLiteral("Total"), money(sale.total, currencySymbol), 14, 600));
  layout->addLayout(detailRow(QStringLiteral("Payment"), sale.paymentMethod));
  if (sale.prescriptionRef)
    layout->addLayout(detailRow(QStringLiteral("Prescription ref"), *sale.prescriptionRef));
  if (sale.hasReturns)
    layout->addLayout(
        detailRow(QStringLiteral("Refunded"), money(sale.refundedTotal, currencySymbol)));
  if (sale.isVoided()) {
    QStringList voided;
    if (sale.voidedByName) voided << *sale.voidedByName;
    if (sale.voidedAt) voided << localTimeText(*sale.voidedAt);
    layout->addLayout(detailRow(QStringLiteral("Voided"), voided.join(QStringLiteral(" · "))));
    // Voids from before reasons were asked for have none.
    layout->addLayout(detailRow(QStringLiteral("Void reason"),
                                sale.voidReason.value_or(QStringLiteral("Not recorded"))));
  }

  layout->addSpacing(8);
  if (mayReturn && sale.mayTakeReturns()) {
    auto* returnItems = new QPushButton(QStringLiteral("Return items"));
    returnItems->setObjectName(QStringLiteral("returnItemsButton"));
    connect(returnItems, &QPushButton::clicked, this, [this] {
      accept();
      emit returnItemsRequested();
    });
    layout->addWidget(returnItems);
  }
  auto* reprint = new QPushButton(QStringLiteral("Reprint receipt"));
  reprint->setObjectName(QStringLiteral("reprintButton"));
  connect(reprint, &QPushButton::clicked, this, &SaleDetailDialog::reprintRequested);
  layout->addWidget(reprint);
  auto* close = new QPushButton(QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close);
}
