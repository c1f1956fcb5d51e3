#include "screens/selling/return_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "screens/common/dialogs.h"
#include "screens/common/report_parts.h"
#include "widgets/ui.h"

using report_parts::textLabel;
using Json = nlohmann::json;

namespace {

const QList<QPair<QString, QString>>& refundMethods() {
  static const QList<QPair<QString, QString>> list{
      {QStringLiteral("Cash"), QStringLiteral("CASH")},
      {QStringLiteral("Card"), QStringLiteral("CARD")},
      {QStringLiteral("Transfer"), QStringLiteral("TRANSFER")},
  };
  return list;
}

}  // namespace

ReturnDialog::ReturnDialog(ReportSale sale, QHash<QString, double> refundedByLine,
                           QString currencySymbol, ApiClient* api, QWidget* parent)
    : QDialog(parent),
      sale_(std::move(sale)),
      refundedByLine_(std::move(refundedByLine)),
      symbol_(std::move(currencySymbol)),
      api_(api),
      returnKey_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  setObjectName(QStringLiteral("returnDialog"));
  setWindowTitle(QStringLiteral("Return items"));
  setMinimumWidth(420);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(8);
  layout->addWidget(textLabel(QStringLiteral("Return items"), 16, 600));
  layout->addWidget(textLabel(QStringLiteral("Sale of ") + localTimeText(sale_.createdAt) +
                                  QStringLiteral(" · ") + money(sale_.total, symbol_),
                              12, 400, QStringLiteral("faint")));
  layout->addWidget(report_parts::divider());

  for (const ReportSale::Line& line : sale_.items) {
    if (line.id.isEmpty() || line.returnable() < 1) {
      quantities_.append(nullptr);
      lineRefunds_.append(nullptr);
      continue;
    }
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("returnLine"));
    row->setProperty("saleLineId", line.id);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 2, 0, 2);
    QString name =
        line.name + QStringLiteral(" (%1 of %2 left)").arg(line.returnable()).arg(line.units());
    auto* label = textLabel(name, 13);
    label->setWordWrap(true);
    rowLayout->addWidget(label, 1);
    auto* quantity = new QSpinBox;
    quantity->setObjectName(QStringLiteral("returnQuantity"));
    quantity->setRange(0, line.returnable());
    quantity->setMinimumWidth(72);
    connect(quantity, &QSpinBox::valueChanged, this, [this] {
      error_->clearMessage();
      _redraw();
    });
    rowLayout->addWidget(quantity);
    auto* amount = textLabel(QString(), 13);
    amount->setObjectName(QStringLiteral("returnLineRefund"));
    amount->setMinimumWidth(90);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLayout->addWidget(amount);
    layout->addWidget(row);
    quantities_.append(quantity);
    lineRefunds_.append(amount);
  }
  layout->addWidget(report_parts::divider());

  auto* reasonCaption = new QLabel(QStringLiteral("Reason"));
  reasonCaption->setProperty("role", QStringLiteral("field"));
  layout->addWidget(reasonCaption);
  reason_ = new QLineEdit;
  reason_->setObjectName(QStringLiteral("returnReason"));
  reason_->setPlaceholderText(QStringLiteral("e.g. damaged, wrong size"));
  connect(reason_, &QLineEdit::textEdited, this, [this] { error_->clearMessage(); });
  layout->addWidget(reason_);

  auto* methodCaption = new QLabel(QStringLiteral("Refund method"));
  methodCaption->setProperty("role", QStringLiteral("field"));
  layout->addWidget(methodCaption);
  method_ = new QComboBox;
  method_->setObjectName(QStringLiteral("refundMethod"));
  for (const auto& [label, value] : refundMethods()) method_->addItem(label, value);
  // The sale's own method; a split sale is refunded in cash unless chosen otherwise.
  const int saleMethod = method_->findData(sale_.paymentMethod);
  method_->setCurrentIndex(saleMethod >= 0 ? saleMethod : 0);
  layout->addWidget(method_);

  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(textLabel(QStringLiteral("Refund total"), 14, 600));
  totalRow->addStretch(1);
  total_ = textLabel(QString(), 14, 600);
  total_->setObjectName(QStringLiteral("refundTotal"));
  totalRow->addWidget(total_);
  layout->addLayout(totalRow);

  error_ = new ErrorBanner;
  error_->setObjectName(QStringLiteral("returnError"));
  layout->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelReturnButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Enter in the reason or a quantity goes on to the refund (which asks first); left to Qt,
  // the first button, Cancel, would take it and drop what was chosen.
  cancel->setAutoDefault(false);
  buttons->addWidget(cancel);
  confirm_ = new QPushButton;
  confirm_->setObjectName(QStringLiteral("confirmReturnButton"));
  confirm_->setProperty("role", QStringLiteral("primary"));
  confirm_->setDefault(true);
  connect(confirm_, &QPushButton::clicked, this, [this] { _submit(); });
  buttons->addWidget(confirm_, 1);
  layout->addLayout(buttons);
  _redraw();
}

orvanta::Refund ReturnDialog::refund() const {
  orvanta::RefundableSale sale;
  std::vector<long long> quantities;
  for (int i = 0; i < sale_.items.size(); ++i) {
    const ReportSale::Line& line = sale_.items.at(i);
    sale.lines.push_back(
        {line.lineTotal, line.units(), line.returned, refundedByLine_.value(line.id, 0)});
    quantities.push_back(quantities_.at(i) ? quantities_.at(i)->value() : 0);
  }
  sale.total = sale_.total;
  sale.consumptionCharge = sale_.consumptionCharge;
  sale.refunded = sale_.refundedTotal;
  return orvanta::refundFor(sale, quantities);
}

void ReturnDialog::_redraw() {
  const orvanta::Refund shown = refund();
  for (int i = 0; i < lineRefunds_.size(); ++i) {
    if (QLabel* label = lineRefunds_.at(i))
      label->setText(money(i < static_cast<int>(shown.lines.size()) ? shown.lines[i] : 0, symbol_));
  }
  QString total = money(shown.total, symbol_);
  if (shown.consumptionCharge > 0)
    total += QStringLiteral(" (incl. charge ") + money(shown.consumptionCharge, symbol_) + ')';
  total_->setText(total);
  confirm_->setEnabled(!busy_);
  confirm_->setText(busy_ ? QStringLiteral("Processing…")
                          : QStringLiteral("Refund ") + money(shown.total, symbol_));
}

QCoro::Task<> ReturnDialog::_submit() {
  if (busy_) co_return;
  Json items = Json::array();
  int units = 0;
  for (int i = 0; i < sale_.items.size(); ++i) {
    QSpinBox* quantity = quantities_.at(i);
    if (quantity == nullptr || quantity->value() < 1) continue;
    items.push_back(
        {{"saleLineId", sale_.items.at(i).id.toStdString()}, {"quantity", quantity->value()}});
    units += quantity->value();
  }
  if (items.empty()) {
    error_->setMessage(QStringLiteral("Choose at least one item to return."));
    co_return;
  }
  const QString reason = reason_->text().trimmed();
  if (reason.isEmpty()) {
    error_->setMessage(QStringLiteral("Enter a reason for the return."));
    reason_->setFocus();
    co_return;
  }
  const QString method = method_->currentData().toString();
  const QString amount = money(refund().total, symbol_);
  QPointer<ReturnDialog> self(this);
  dialogs::Question question{QStringLiteral("Refund ") + amount + '?',
                             QStringLiteral("%1 unit(s) go back to stock; %2 refund of %3.")
                                 .arg(units)
                                 .arg(method_->currentText(), amount),
                             QStringLiteral("Refund"), QStringLiteral("Cancel"), false};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;

  busy_ = true;
  error_->clearMessage();
  _redraw();
  QString failure;
  Json answer;
  try {
    if (api_ == nullptr) throw std::runtime_error("Not connected to the backend.");
    Json body = Json::object();
    body["items"] = items;
    body["reason"] = reason.toStdString();
    body["refundMethod"] = method.toStdString();
    answer = co_await api_->createReturn(sale_.id, std::move(body), returnKey_);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!self) co_return;
  busy_ = false;
  if (!failure.isEmpty()) {
    error_->setMessage(failure);
    _redraw();
    co_return;
  }
  answer_ = std::move(answer);
  accept();
}
