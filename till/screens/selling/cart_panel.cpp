#include "screens/selling/cart_panel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/common/form_parts.h"
#include "screens/selling/split_payment_panel.h"
#include "widgets/cart_lines_scroll.h"
#include "widgets/overlay_pin.h"
#include "widgets/ui.h"

namespace {

// Sets a field's text without disturbing the cashier's typing when it already matches.
void syncText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

QLineEdit* numericField(const char* objectName, int width = 0) {
  auto* field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(objectName));
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (width > 0) {
    field->setFixedWidth(width);
    field->setAlignment(Qt::AlignRight);
  }
  return field;
}

// A label and an amount on one line; the label is kept as the row's "sumLabel".
QWidget* sumRow(const QString& label, QLabel** value) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* left = styledLabel(label, QStringLiteral("font-size: 13px;"));
  left->setProperty("tone", QStringLiteral("neutral"));
  auto* right = styledLabel({}, QStringLiteral("font-size: 13px;"));
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(left, 1);
  layout->addWidget(right);
  if (value != nullptr) *value = right;
  row->setProperty("sumLabel", QVariant::fromValue(left));
  return row;
}

// A field with its caption above it and, when given, a helper line below.
QWidget* labelled(const QString& label, QWidget* field, QLabel* helper = nullptr) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* caption = new QLabel(label);
  caption->setProperty("role", QStringLiteral("field"));
  column->addWidget(caption);
  column->addWidget(field);
  if (helper != nullptr) {
    helper->setProperty("role", QStringLiteral("faint"));
    column->addWidget(helper);
  }
  return box;
}

}  // namespace

CartPanel::CartPanel(QWidget* parent) : SectionCard(20, parent) {
  setObjectName(QStringLiteral("cartPanel"));
  auto* body = bodyLayout();
  body->setSpacing(7);  // close enough that three cart lines show on a 1024x700 screen

  auto* head = new QHBoxLayout;
  cartTitle_ = styledLabel(QStringLiteral("Cart"),
                           QStringLiteral("font-size: 15px; font-weight: 600;"), "cartTitle");
  head->addWidget(cartTitle_, 1);
  heldButton_ = new QPushButton;
  heldButton_->setObjectName(QStringLiteral("heldSalesButton"));
  heldButton_->setProperty("role", QStringLiteral("link"));
  setThemedIcon(heldButton_, QStringLiteral("pause"), &AppTokens::accent, 16);
  connect(heldButton_, &QPushButton::clicked, this, &CartPanel::heldSalesRequested);
  head->addWidget(heldButton_);
  body->addLayout(head);

  cartEmpty_ = styledLabel(QStringLiteral("Cart is empty."), QStringLiteral("font-size: 13px;"),
                           "cartEmpty");
  cartEmpty_->setProperty("tone", QStringLiteral("faint"));
  body->addWidget(cartEmpty_);

  auto* linesBox = new QWidget;
  linesBox->setObjectName(QStringLiteral("cartLines"));
  linesLayout_ = new QVBoxLayout(linesBox);
  linesLayout_->setContentsMargins(0, 0, 0, 0);
  linesLayout_->setSpacing(6);
  linesScroll_ = new CartLinesScroll;
  linesScroll_->setWidget(linesBox);
  body->addWidget(linesScroll_, 100);  // the room below the lines goes to them first

  auto* divider = new QFrame;
  divider->setProperty("role", QStringLiteral("divider"));
  body->addWidget(divider);

  body->addWidget(sumRow(QStringLiteral("Subtotal"), &subtotalValue_));
  subtotalValue_->setObjectName(QStringLiteral("subtotalValue"));

  auto fieldRow = [&](const QString& label, QLineEdit* field) {
    auto* row = new QHBoxLayout;
    auto* text = styledLabel(label, QStringLiteral("font-size: 13px;"));
    text->setProperty("tone", QStringLiteral("neutral"));
    row->addWidget(text, 1);
    row->addWidget(field);
    body->addLayout(row);
  };
  discountField_ = numericField("discountField", 90);
  connect(discountField_, &QLineEdit::textEdited, this, &CartPanel::discountEdited);
  fieldRow(QStringLiteral("Discount"), discountField_);
  ruleRow_ = sumRow({}, &ruleValue_);
  ruleRow_->setObjectName(QStringLiteral("discountRuleRow"));
  ruleLabel_ = ruleRow_->property("sumLabel").value<QLabel*>();
  ruleLabel_->setObjectName(QStringLiteral("discountRuleLabel"));
  ruleValue_->setObjectName(QStringLiteral("discountRuleValue"));
  body->addWidget(ruleRow_);
  // A typed discount that takes less off than the rule stays in its field, and is said to lose.
  discountNote_ = styledLabel({}, QStringLiteral("font-size: 12px;"), "discountNote");
  discountNote_->setProperty("tone", QStringLiteral("warning"));
  discountNote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  body->addWidget(discountNote_);

  auto* vatRow = sumRow(QStringLiteral("VAT"), &vatValue_);
  vatLabel_ = vatRow->property("sumLabel").value<QLabel*>();
  vatLabel_->setObjectName(QStringLiteral("vatLabel"));
  vatValue_->setObjectName(QStringLiteral("vatValue"));
  body->addWidget(vatRow);

  chargeField_ = numericField("chargeField", 90);
  connect(chargeField_, &QLineEdit::textEdited, this, &CartPanel::consumptionChargeEdited);
  fieldRow(QStringLiteral("Consumption charge"), chargeField_);

  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(
      styledLabel(QStringLiteral("Total"), QStringLiteral("font-size: 16px; font-weight: 600;")),
      1);
  totalValue_ = styledLabel({}, QStringLiteral("font-size: 16px; font-weight: 600;"), "totalValue");
  totalValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totalRow->addWidget(totalValue_);
  body->addLayout(totalRow);

  paymentCombo_ = new QComboBox;
  paymentCombo_->setObjectName(QStringLiteral("paymentMethod"));
  paymentCombo_->addItem(QStringLiteral("Cash"), kCash);
  paymentCombo_->addItem(QStringLiteral("Card"), kCard);
  paymentCombo_->addItem(QStringLiteral("Transfer"), kTransfer);
  paymentCombo_->addItem(QStringLiteral("Split"), kSplit);
  connect(paymentCombo_, &QComboBox::activated, this, [this](int index) {
    const QString method = paymentCombo_->itemData(index).toString();
    Q_EMIT paymentMethodChosen(method.isEmpty() ? kCash : method);
  });
  body->addWidget(labelled(QStringLiteral("Payment method"), paymentCombo_));

  tenderedField_ = numericField("tenderedField");
  connect(tenderedField_, &QLineEdit::textEdited, this, &CartPanel::tenderedEdited);
  // Typing the amount and Enter charges, as the Charge button would.
  connect(tenderedField_, &QLineEdit::returnPressed, this, [this] {
    if (chargeButton_->isEnabled()) Q_EMIT chargeRequested();
  });
  changeLabel_ = new QLabel;
  changeLabel_->setObjectName(QStringLiteral("changeDue"));
  // The first digit typed must not move Charge from under the cashier's pointer.
  QSizePolicy keepRoom = changeLabel_->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  changeLabel_->setSizePolicy(keepRoom);
  tenderedBox_ = labelled(QStringLiteral("Amount tendered"), tenderedField_, changeLabel_);
  body->addWidget(tenderedBox_);

  splitPanel_ = new SplitPaymentPanel;
  connect(splitPanel_, &SplitPaymentPanel::partsEdited, this, &CartPanel::splitPartsEdited);
  body->addWidget(splitPanel_);

  bankCombo_ = new QComboBox;
  bankCombo_->setObjectName(QStringLiteral("bankChoice"));
  bankCombo_->addItems(transferBanks());
  bankCombo_->setPlaceholderText(QStringLiteral("Bank (optional)"));
  bankCombo_->setCurrentIndex(-1);
  connect(bankCombo_, &QComboBox::activated, this,
          [this](int index) { Q_EMIT bankChosen(bankCombo_->itemText(index)); });
  bankBox_ = labelled(QStringLiteral("Bank (optional)"), bankCombo_);
  body->addWidget(bankBox_);

  otherBankField_ = new QLineEdit;
  otherBankField_->setObjectName(QStringLiteral("otherBankField"));
  connect(otherBankField_, &QLineEdit::textEdited, this, &CartPanel::otherBankEdited);
  otherBankBox_ = labelled(QStringLiteral("Bank name"), otherBankField_);
  body->addWidget(otherBankBox_);

  prescriptionField_ = new QLineEdit;
  prescriptionField_->setObjectName(QStringLiteral("prescriptionField"));
  connect(prescriptionField_, &QLineEdit::textEdited, this, &CartPanel::prescriptionEdited);
  prescriptionBox_ =
      labelled(QStringLiteral("Prescription / doctor reference"), prescriptionField_,
               new QLabel(QStringLiteral("Required for prescription-only items in this cart.")));
  body->addWidget(prescriptionBox_);

  // Laid over the bottom of the cart lines rather than in the column: Hold and Charge stay put
  // when an error shows, and no room is kept for one under the lines.
  errorBanner_ = new ErrorBanner;
  errorPin_ = new OverlayPin(errorBanner_, linesScroll_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  holdButton_ = new QPushButton(QStringLiteral("Hold"));
  holdButton_->setObjectName(QStringLiteral("holdButton"));
  setThemedIcon(holdButton_, QStringLiteral("pause"), &AppTokens::text, 18);
  connect(holdButton_, &QPushButton::clicked, this, &CartPanel::holdRequested);
  buttons->addWidget(holdButton_);
  chargeButton_ = new QPushButton;
  chargeButton_->setObjectName(QStringLiteral("chargeButton"));
  chargeButton_->setProperty("role", QStringLiteral("primary"));
  chargeButton_->setMinimumHeight(42);
  connect(chargeButton_, &QPushButton::clicked, this, &CartPanel::chargeRequested);
  buttons->addWidget(chargeButton_, 1);
  body->addLayout(buttons);
  body->addStretch(1);
}

void CartPanel::setKeepAllLines(bool keepAll) {
  linesScroll_->setKeepAll(keepAll);
}

void CartPanel::redraw(const Cart& cart, const View& view) {
  const QString& symbol = view.symbol;
  cartTitle_->setText(cart.heldSaleId ? QStringLiteral("Cart (resumed)") : QStringLiteral("Cart"));
  heldButton_->setText(view.heldCount < 1 ? QStringLiteral("Held sales")
                                          : QStringLiteral("Held (%1)").arg(view.heldCount));
  cartEmpty_->setVisible(cart.isEmpty());
  _redrawLines(cart, view);
  subtotalValue_->setText(money(cart.subtotal(), symbol));
  vatLabel_->setText(QStringLiteral("VAT (") + QString::number(cart.taxRate, 'f', 1) +
                     QStringLiteral("%)"));
  vatValue_->setText(money(cart.taxAmount(), symbol));
  syncText(discountField_, cart.discountText);
  const auto rule = cart.appliedRuleName();
  ruleRow_->setVisible(rule.has_value());
  ruleLabel_->setText(rule ? QStringLiteral("Discount: ") + *rule : QString());
  ruleValue_->setText(QStringLiteral("−") + money(cart.appliedDiscount(), symbol));
  discountNote_->setVisible(cart.typedDiscountSetAside());
  discountNote_->setText(QStringLiteral("Rule discount applies: ") +
                         money(cart.appliedDiscount(), symbol));
  syncText(chargeField_, cart.consumptionChargeText);
  totalValue_->setText(money(cart.total(), symbol));

  const int methodIndex = paymentCombo_->findData(cart.paymentMethod);
  if (paymentCombo_->currentIndex() != methodIndex) paymentCombo_->setCurrentIndex(methodIndex);
  const bool cash = cart.paymentMethod == kCash;
  const bool transfer = cart.paymentMethod == kTransfer;
  tenderedBox_->setVisible(cash);
  syncText(tenderedField_, cart.tenderedText);
  changeLabel_->setVisible(!cart.tenderedText.isEmpty());
  changeLabel_->setText(QStringLiteral("Change due: ") + money(cart.change(), symbol));
  bankBox_->setVisible(transfer);
  const int bankIndex = cart.transferBank ? bankCombo_->findText(*cart.transferBank) : -1;
  if (bankCombo_->currentIndex() != bankIndex) bankCombo_->setCurrentIndex(bankIndex);
  otherBankBox_->setVisible(transfer && cart.transferBank == kOtherBank);
  syncText(otherBankField_, cart.otherBankText);
  splitPanel_->setVisible(cart.isSplit());
  if (cart.isSplit()) splitPanel_->redraw(cart.payments, cart.splitStanding(), symbol);
  prescriptionBox_->setVisible(cart.needsPrescriptionRef());
  syncText(prescriptionField_, cart.prescriptionRefText);

  errorBanner_->setMessage(view.errorText);
  errorPin_->place();
  const bool ready = !view.busy && !cart.isEmpty();
  holdButton_->setEnabled(ready);
  chargeButton_->setEnabled(ready && (!cart.isSplit() || cart.splitStanding().covers));
  chargeButton_->setText(view.busy ? QStringLiteral("Processing…")
                                   : QStringLiteral("Charge ") + money(cart.total(), symbol));
}

void CartPanel::_redrawLines(const Cart& cart, const View& view) {
  // Hiding a row that holds the focus moves the focus, and a quantity field that loses it asks
  // for a redraw: that redraw must not read the rows while they are being rebuilt. The outer
  // pass draws the cart as it is by then.
  if (drawingLines_) return;
  const QScopedValueRollback drawing(drawingLines_, true);

  QList<Product> products;
  for (const CartLine& line : cart.lines) products << line.product;
  if (products != shownLineProducts_) {
    // A line still in the cart keeps its row, so the cursor stays in its quantity field while
    // other lines come and go.
    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < lineRows_.size(); ++i) rowOf.insert(shownLineProducts_[i].id, i);
    QList<QWidget*> rows(products.size(), nullptr);
    QList<bool> kept(lineRows_.size(), false);
    for (qsizetype i = 0; i < products.size(); ++i) {
      const qsizetype at = rowOf.value(products[i].id, -1);
      if (at < 0 || shownLineProducts_[at] != products[i]) continue;
      rows[i] = lineRows_[at];
      kept[at] = true;
    }
    // The rows of lines that went stop reporting first: the focus leaving them is no edit.
    // They go once the current event is done, since the click that removed a line came from
    // one of them.
    for (qsizetype i = 0; i < lineRows_.size(); ++i) {
      if (kept[i]) continue;
      QWidget* row = lineRows_[i];
      for (QObject* part : row->findChildren<QObject*>()) part->disconnect(this);
      linesLayout_->removeWidget(row);
      row->hide();
      row->deleteLater();
    }
    for (QWidget* row : std::as_const(rows))
      if (row != nullptr) linesLayout_->removeWidget(row);
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (rows[i] == nullptr) rows[i] = _lineRow(cart.lines[i], view.symbol);
      linesLayout_->addWidget(rows[i]);
    }
    lineRows_ = rows;
    shownLineProducts_ = products;
    linesScroll_->fit();
  }
  for (qsizetype i = 0; i < lineRows_.size(); ++i) {
    const CartLine& line = cart.lines[i];
    QWidget* row = lineRows_[i];
    auto* quantity = row->findChild<QLineEdit*>(QStringLiteral("quantityField"));
    // While the cashier is typing a quantity, the text stays as typed; a line that a scan or
    // tap just grew, or whose typed quantity was just settled, shows its count all the same.
    if (!quantity->hasFocus() || line.product.id == view.grownLineId ||
        line.product.id == view.settledLineId)
      syncText(quantity, QString::number(line.quantity));
    row->findChild<QLabel*>(QStringLiteral("lineAmount"))
        ->setText(money(line.product.sellingPrice * line.quantity, view.symbol));
  }
  // The line a scan or tap just added or grew is brought into view.
  if (view.grownLineId.isEmpty()) return;
  for (qsizetype i = 0; i < lineRows_.size(); ++i) {
    if (shownLineProducts_[i].id == view.grownLineId) linesScroll_->showLine(lineRows_[i]);
  }
}

QWidget* CartPanel::_lineRow(const CartLine& line, const QString& symbol) {
  const QString id = line.product.id;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("cartLine"));
  row->setProperty("productId", id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = new ElidedLabel(line.product.name);
  name->setObjectName(QStringLiteral("lineName"));
  name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500;"));
  name->setMinimumWidth(40);
  texts->addWidget(name);
  // The unit price gives way with the name, so the line amount always shows in full.
  auto* each = new ElidedLabel(money(line.product.sellingPrice, symbol) + QStringLiteral(" each"));
  each->setObjectName(QStringLiteral("lineEach"));
  each->setStyleSheet(QStringLiteral("font-size: 11px;"));
  each->setProperty("tone", QStringLiteral("faint"));
  texts->addWidget(each);
  layout->addLayout(texts, 1);

  auto* quantity = numericField("quantityField");
  // Room for four digits in the field's own font, whatever the theme's text size.
  quantity->ensurePolished();
  quantity->setFixedWidth(
      std::max(48, quantity->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16));
  quantity->setAlignment(Qt::AlignCenter);
  quantity->setInputMethodHints(Qt::ImhDigitsOnly);
  quantity->setText(QString::number(line.quantity));
  connect(quantity, &QLineEdit::editingFinished, this,
          [this, id, quantity] { Q_EMIT quantityCommitted(id, quantity->text()); });
  layout->addWidget(quantity);

  auto* amount = styledLabel({}, QStringLiteral("font-size: 13px;"), "lineAmount");
  // At least the usual column, and never narrower than its money text: the name gives way.
  amount->setMinimumWidth(70);
  amount->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(amount);

  auto* remove = new QPushButton;
  remove->setObjectName(QStringLiteral("removeLineButton"));
  remove->setProperty("role", QStringLiteral("icon"));
  remove->setFixedSize(26, 26);
  setThemedIcon(remove, QStringLiteral("close"), &AppTokens::textMuted, 16);
  connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT lineRemoved(id); });
  layout->addWidget(remove);
  return row;
}
