#include "screens/sale_detail_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "models/json_read.h"
#include "screens/report_parts.h"
#include "widgets/money_text.h"
#include "widgets/themed_icon.h"
#include "widgets/time_text.h"

using report_parts::textLabel;

ReportSale ReportSale::fromJson(const nlohmann::json& json) {
  const RecordReader read("Sale", json);
  ReportSale sale;
  sale.id = read.text("id");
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
      sale.items.append({quantity == item.end() || quantity->is_null()
                             ? QStringLiteral("0")
                             : report_parts::numberAsIs(*quantity),
                         line.text("name", {}), line.number("lineTotal", 0)});
    }
  }
  sale.paymentMethod = read.text("paymentMethod", {});
  sale.status = read.text("status", {});
  sale.subtotal = read.number("subtotal", 0);
  sale.discountAmount = read.number("discountAmount", 0);
  sale.taxAmount = read.number("taxAmount", 0);
  sale.total = read.number("total", 0);
  sale.prescriptionRef = read.optionalText("prescriptionRef");
  return sale;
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
                                   QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("saleDetailDialog"));
  setWindowTitle(QStringLiteral("Sale detail"));
  setFixedWidth(360);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(8);

  layout->addWidget(textLabel(QStringLiteral("Sale detail"), 16, 600));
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
    auto* label = textLabel(item.quantity + QStringLiteral(" × ") + item.name, 13);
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

  layout->addSpacing(8);
  auto* close = new QPushButton(QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close);
}
