#include "screens/selling/split_payment_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/ui.h"

namespace {

const QList<QPair<QString, QString>>& methods() {
  static const QList<QPair<QString, QString>> list{
      {QStringLiteral("Cash"), QStringLiteral("CASH")},
      {QStringLiteral("Card"), QStringLiteral("CARD")},
      {QStringLiteral("Transfer"), QStringLiteral("TRANSFER")},
  };
  return list;
}

void syncText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

SplitPaymentPanel::SplitPaymentPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splitPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* caption = new QLabel(QStringLiteral("Payment parts"));
  caption->setProperty("role", QStringLiteral("field"));
  column->addWidget(caption);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(6);
  column->addLayout(rows_);

  auto* footer = new QHBoxLayout;
  addButton_ = new QPushButton(QStringLiteral("Add part"));
  addButton_->setObjectName(QStringLiteral("addPartButton"));
  setThemedIcon(addButton_, QStringLiteral("add"), &AppTokens::text, 18);
  connect(addButton_, &QPushButton::clicked, this, [this] {
    // A second cash part would only split the change: a new part is a card by default.
    PaymentPart part;
    part.method = QStringLiteral("CARD");
    parts_.append(part);
    _rebuildRows();
    _edited();
  });
  footer->addWidget(addButton_);
  footer->addStretch(1);
  column->addLayout(footer);
  // On a line of its own and wrapping, so a long message never widens the cart.
  standing_ = new QLabel;
  standing_->setObjectName(QStringLiteral("splitStanding"));
  standing_->setTextFormat(Qt::PlainText);
  standing_->setWordWrap(true);
  column->addWidget(standing_);
}

void SplitPaymentPanel::redraw(const QList<PaymentPart>& parts, const SplitStanding& standing,
                               const QString& symbol) {
  const bool rebuild = parts.size() != parts_.size();
  parts_ = parts;
  if (rebuild) _rebuildRows();
  for (int i = 0; i < rowWidgets_.size(); ++i) {
    const PaymentPart& part = parts_.at(i);
    QWidget* row = rowWidgets_.at(i);
    auto* method = row->findChild<QComboBox*>(QStringLiteral("partMethod"));
    const int methodIndex = method->findData(part.method);
    if (method->currentIndex() != methodIndex) method->setCurrentIndex(methodIndex);
    syncText(row->findChild<QLineEdit*>(QStringLiteral("partAmount")), part.amountText);
    const bool transfer = part.method == QLatin1String("TRANSFER");
    auto* bank = row->findChild<QComboBox*>(QStringLiteral("partBank"));
    bank->setVisible(transfer);
    const int bankIndex = part.transferBank ? bank->findText(*part.transferBank) : -1;
    if (bank->currentIndex() != bankIndex) bank->setCurrentIndex(bankIndex);
    auto* other = row->findChild<QLineEdit*>(QStringLiteral("partOtherBank"));
    other->setVisible(transfer && part.transferBank == kOtherBank);
    syncText(other, part.otherBankText);
    row->findChild<QPushButton*>(QStringLiteral("removePart"))->setEnabled(parts_.size() > 2);
  }

  QString tone;
  if (standing.nonCashBeyondTotal) {
    standing_->setText(QStringLiteral("Card and transfer come to more than the total."));
    tone = QStringLiteral("danger");
  } else if (standing.stillDue > 0) {
    standing_->setText(QStringLiteral("Still due: ") + money(standing.stillDue, symbol));
    tone = QStringLiteral("warning");
  } else if (standing.partMissingAmount) {
    standing_->setText(QStringLiteral("Each part needs an amount."));
    tone = QStringLiteral("warning");
  } else if (standing.change > 0) {
    standing_->setText(QStringLiteral("Change due: ") + money(standing.change, symbol));
  } else {
    standing_->setText(QStringLiteral("Paid in full"));
  }
  if (standing_->property("tone").toString() != tone) {
    standing_->setProperty("tone", tone);
    standing_->style()->unpolish(standing_);
    standing_->style()->polish(standing_);
  }
}

void SplitPaymentPanel::_edited() {
  emit partsEdited(parts_);
}

void SplitPaymentPanel::_rebuildRows() {
  for (QWidget* row : std::as_const(rowWidgets_)) {
    row->hide();
    row->deleteLater();
  }
  rowWidgets_.clear();
  for (int i = 0; i < parts_.size(); ++i) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("splitPart"));
    auto* grid = new QVBoxLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);

    auto* method = new QComboBox;
    method->setObjectName(QStringLiteral("partMethod"));
    for (const auto& [label, value] : methods()) method->addItem(label, value);
    connect(method, &QComboBox::activated, this, [this, i, method](int index) {
      parts_[i].method = method->itemData(index).toString();
      _edited();
    });
    line->addWidget(method);

    auto* amount = new QLineEdit;
    amount->setObjectName(QStringLiteral("partAmount"));
    amount->setMinimumWidth(60);
    amount->setPlaceholderText(QStringLiteral("Amount"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount->setAlignment(Qt::AlignRight);
    connect(amount, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      parts_[i].amountText = text;
      _edited();
    });
    line->addWidget(amount, 1);

    auto* remove = new QPushButton;
    remove->setObjectName(QStringLiteral("removePart"));
    remove->setToolTip(QStringLiteral("Remove this part"));
    setThemedIcon(remove, QStringLiteral("close"), &AppTokens::text, 18);
    connect(remove, &QPushButton::clicked, this, [this, i] {
      if (parts_.size() <= 2) return;
      parts_.removeAt(i);
      _rebuildRows();
      _edited();
    });
    line->addWidget(remove);
    grid->addLayout(line);

    auto* bank = new QComboBox;
    bank->setObjectName(QStringLiteral("partBank"));
    bank->addItems(transferBanks());
    bank->setPlaceholderText(QStringLiteral("Bank (optional)"));
    bank->setCurrentIndex(-1);
    connect(bank, &QComboBox::activated, this, [this, i, bank](int index) {
      parts_[i].transferBank = bank->itemText(index);
      _edited();
    });
    grid->addWidget(bank);

    auto* other = new QLineEdit;
    other->setObjectName(QStringLiteral("partOtherBank"));
    other->setPlaceholderText(QStringLiteral("Bank name"));
    connect(other, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      parts_[i].otherBankText = text;
      _edited();
    });
    grid->addWidget(other);

    rows_->addWidget(row);
    rowWidgets_.append(row);
  }
}
