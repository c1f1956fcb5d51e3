#include "screens/sell_screen.h"

#include <orvanta/numbers.h>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "api/api_client.h"
#include "api/catalogue_answer.h"
#include "api/failure_text.h"
#include "models/product_list.h"
#include "screens/dialogs.h"
#include "screens/form_parts.h"
#include "screens/held_sales_dialog.h"
#include "screens/product_card.h"
#include "screens/sale_success_dialog.h"
#include "screens/sell_dialogs.h"
#include "screens/shift_panel.h"
#include "screens/split_payment_panel.h"
#include "services/receipt_printer.h"
#include "services/system_printers.h"
#include "state/app_state.h"
#include "widgets/overlay_pin.h"
#include "widgets/ui.h"

using Json = nlohmann::json;

// The product tiles, in cells 0.82 as wide as tall: a fixed number of columns, or as many as fit
// with cells at least kMinCellWidth wide (2 to 4). Its minimum height follows its width, so a
// scroll area or a column around it makes room for every row.
class ProductGrid : public QWidget {
 public:
  static constexpr int kMinCellWidth = 150;

  explicit ProductGrid(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("productGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  }

  // 0 fits the columns to the width.
  void setColumns(int columns) {
    if (fixedColumns_ == columns) return;
    fixedColumns_ = columns;
    updateGeometry();
    relayout();
  }

  int columnsFor(int width) const {
    if (fixedColumns_ > 0) return fixedColumns_;
    return std::clamp((width + kGap) / (kMinCellWidth + kGap), 2, 4);
  }

  // Takes the cards; the old ones go once the current event is done (one of them may be the
  // one being tapped).
  void setCards(const QList<ProductCard*>& cards) {
    for (ProductCard* old : std::as_const(cards_)) {
      old->hide();
      old->deleteLater();
    }
    cards_ = cards;
    for (ProductCard* card : cards_) {
      card->setParent(this);
      card->show();
    }
    relayout();
  }

  const QList<ProductCard*>& cards() const { return cards_; }

  int heightFor(int width) const {
    const auto count = static_cast<int>(cards_.size());
    if (count == 0) return 0;
    const int columns = columnsFor(width);
    const int rows = (count + columns - 1) / columns;
    const double cellHeight = cellWidth(width) / kAspect;
    return static_cast<int>(std::ceil(rows * cellHeight + kGap * (rows - 1)));
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }
  QSize sizeHint() const override { return {480, heightFor(480)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    relayout();
  }

 private:
  static constexpr double kAspect = 0.82;
  static constexpr int kGap = 12;

  double cellWidth(int width) const {
    const int columns = columnsFor(width);
    return std::max(1.0, (width - kGap * (columns - 1)) / static_cast<double>(columns));
  }

  void relayout() {
    const int columns = columnsFor(width());
    const double w = cellWidth(width());
    const double h = w / kAspect;
    for (int i = 0; i < cards_.size(); ++i) {
      const int row = i / columns;
      const int column = i % columns;
      cards_[i]->setGeometry(static_cast<int>(column * (w + kGap)),
                             static_cast<int>(row * (h + kGap)), static_cast<int>(w),
                             static_cast<int>(h));
    }
    const int needed = heightFor(width());
    if (minimumHeight() != needed) setMinimumHeight(needed);
  }

  int fixedColumns_ = 0;
  QList<ProductCard*> cards_;
};

// The cart's lines, scrolling on their own so that under a long cart the totals and Charge stay
// in view. It asks for about one line and grows into the room the panel has, up to all of them
// (the panel gives it the stretch); stacked on a page that scrolls as a whole, it shows them all.
class CartLinesScroll : public QScrollArea {
 public:
  static constexpr int kSqueezedHeight = 44;

  CartLinesScroll() {
    setObjectName(QStringLiteral("cartLinesScroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }

  // Keeps `line` in view as the lines are laid out.
  void showLine(QWidget* line) {
    shown_ = line;
    ensureWidgetVisible(line, 0, 0);
  }

  void setKeepAll(bool keepAll) {
    keepAll_ = keepAll;
    fit();
  }

  // Follows the lines' height.
  void fit() {
    setMaximumHeight(keepAll_ ? QWIDGETSIZE_MAX : allLines());
    updateGeometry();
  }

  QSize sizeHint() const override {
    return {QScrollArea::sizeHint().width(),
            keepAll_ ? allLines() : std::min(allLines(), kSqueezedHeight)};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  // New lines are laid out a moment after they are added (once shown): ask for room again then,
  // and bring the line last scanned or tapped into view once it has its place.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
      if (event->type() == QEvent::LayoutRequest) fit();
      if (shown_ != nullptr) {
        QTimer::singleShot(0, this, [this] {
          if (shown_ != nullptr) ensureWidgetVisible(shown_, 0, 0);
        });
      }
    }
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  int allLines() const {
    return (widget() != nullptr ? widget()->sizeHint().height() : 0) + 2 * frameWidth();
  }

  bool keepAll_ = false;
  QPointer<QWidget> shown_;
};

namespace {

const QString kCash = QStringLiteral("CASH");
const QString kCard = QStringLiteral("CARD");
const QString kTransfer = QStringLiteral("TRANSFER");
const QString kSplit = QStringLiteral("SPLIT");

// Frees a replaced catalogue on a worker: 100,000 records take a while to release. Then hands
// the memory that reading the answer went through back to the system: the allocator keeps
// freed pages of worker threads, hundreds of MiB for a large catalogue.
void releaseOffThread(orvanta::ProductSearchIndex catalogue) {
  auto old = std::make_shared<orvanta::ProductSearchIndex>(std::move(catalogue));
  QThreadPool::globalInstance()->start([old] {
    *old = orvanta::ProductSearchIndex{};
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  });
}

std::function<qint64()>& keyClockSlot() {
  static std::function<qint64()> clock;
  return clock;
}

qint64 keyClockMicros() {
  return keyClockSlot() ? keyClockSlot()() : orvanta::ScanBurstDetector::steadyMicros();
}

std::string utf8(const QString& text) {
  return text.toStdString();
}

// A held amount as the cashier would have typed it: whole numbers without a point, others
// with at least one decimal; null counts as 0.
QString amountText(const Json& sale, const char* key) {
  const auto it = sale.find(key);
  if (it == sale.end() || !it->is_number()) return QStringLiteral("0");
  if (it->is_number_integer()) {
    return it->is_number_unsigned() ? QString::number(it->get<std::uint64_t>())
                                    : QString::number(it->get<std::int64_t>());
  }
  return QString::fromStdString(orvanta::formatShortest(it->get<double>()));
}

std::optional<QString> stringMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// Sets a field's text without disturbing the cashier's typing when it already matches.
void syncText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

QLabel* styledLabel(const QString& text, const QString& css, const char* objectName = nullptr) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (!css.isEmpty()) label->setStyleSheet(css);
  if (objectName != nullptr) label->setObjectName(QString::fromLatin1(objectName));
  return label;
}

Json splitPaymentsJson(const QList<PaymentPart>& parts) {
  Json payments = Json::array();
  for (const PaymentPart& part : parts) {
    const auto bank = part.resolvedBank();
    const bool transfer = part.method == kTransfer && bank && !bank->isEmpty();
    payments.push_back({{"method", utf8(part.method)},
                        {"amount", orvanta::round2(part.amount())},
                        {"transferBank", transfer ? Json(utf8(*bank)) : Json()}});
  }
  return payments;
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

}  // namespace

void SellScreen::setKeyClock(std::function<qint64()> microsNow) {
  keyClockSlot() = std::move(microsNow);
}

SellScreen::SellScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), scanner_(keyClockMicros) {
  setObjectName(QStringLiteral("sellScreen"));
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);

  header_ = new PageHeader(QStringLiteral("New sale"),
                           QStringLiteral("Scan a barcode, search, or tap an item to add it to the "
                                          "cart."));
  header_->setAction(new ShiftPanel(state_));
  searchBlock_ = _buildSearchAndGrid();
  cartCard_ = _buildCartPanel();
  _arrange(width() >= kWideLayoutWidth);
  _redraw();

  // The scanner types into whatever has the focus; watch the whole application for its bursts.
  qApp->installEventFilter(this);
  _load();
}

SellScreen::~SellScreen() {
  qApp->removeEventFilter(this);
}

QString SellScreen::_currencySymbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

double SellScreen::_taxRate() const {
  return state_.settings() ? state_.settings()->taxRate : 0;
}

QString SellScreen::_role() const {
  return state_.user() ? state_.user()->role : QString();
}

// ---------------------------------------------------------------------------------------------
// Building

QWidget* SellScreen::_buildSearchAndGrid() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("searchBlock"));
  searchLayout_ = new QVBoxLayout(block);
  searchLayout_->setContentsMargins(0, 0, 0, 0);
  searchLayout_->setSpacing(10);

  searchField_ = new QLineEdit;
  searchField_->setObjectName(QStringLiteral("sellSearch"));
  searchField_->setPlaceholderText(QStringLiteral("Scan barcode or search by name…"));
  searchField_->setClearButtonEnabled(true);
  auto* searchIcon = new QAction(searchField_);
  searchIcon->setObjectName(QStringLiteral("searchIcon"));
  setThemedActionIcon(searchIcon, QStringLiteral("search"), &AppTokens::textMuted);
  searchField_->addAction(searchIcon, QLineEdit::LeadingPosition);
  connect(searchField_, &QLineEdit::textChanged, this, [this] {
    if (!scanPassingThrough_) _redraw();
  });
  connect(searchField_, &QLineEdit::returnPressed, this,
          [this] { _onBarcodeSubmit(searchField_->text()); });
  searchLayout_->addWidget(searchField_);

  countLabel_ = new QLabel;
  countLabel_->setObjectName(QStringLiteral("productCount"));
  countLabel_->setProperty("role", QStringLiteral("faint"));
  searchLayout_->addWidget(countLabel_);

  // The banner floats over the count line and the top of the grid, so that showing it never
  // moves a card from under the cashier's finger.
  _buildNotFoundBanner()->setParent(block);

  grid_ = new ProductGrid;
  return block;
}

QWidget* SellScreen::_buildNotFoundBanner() {
  banner_ = new QFrame;
  banner_->setObjectName(QStringLiteral("notFoundBanner"));
  // The fill is a token colour baked into a style sheet, so it is repainted on a theme switch.
  auto paintFill = [banner = banner_] {
    banner->setStyleSheet(QStringLiteral("#notFoundBanner { background: %1; border-radius: 10px; }")
                              .arg(tokensOf().warningSoft.name()));
  };
  paintFill();
  connect(themeNotifier(), &ThemeNotifier::themeChanged, banner_, paintFill);
  auto* row = new QHBoxLayout(banner_);
  row->setContentsMargins(12, 10, 8, 10);
  row->setSpacing(10);
  row->addWidget(makeIconLabel(QStringLiteral("info_outline"), 20, QStringLiteral("warning")));
  bannerText_ = styledLabel({}, QStringLiteral("font-size: 13px;"), "notFoundText");
  bannerText_->setProperty("tone", QStringLiteral("warning"));
  bannerText_->setWordWrap(true);
  row->addWidget(bannerText_, 1);
  notifyButton_ = new QPushButton(QStringLiteral("Notify admin"));
  notifyButton_->setObjectName(QStringLiteral("notifyAdminButton"));
  notifyButton_->setProperty("role", QStringLiteral("link"));
  connect(notifyButton_, &QPushButton::clicked, this, [this] { _notifyAdmin(); });
  row->addWidget(notifyButton_);
  notifiedLabel_ =
      styledLabel(QStringLiteral("Notified"), QStringLiteral("font-size: 12px; font-weight: 500;"),
                  "notifiedLabel");
  notifiedLabel_->setProperty("tone", QStringLiteral("success"));
  row->addWidget(notifiedLabel_);
  banner_->hide();
  return banner_;
}

QWidget* SellScreen::_sumRow(const QString& label, QLabel** value) {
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

SectionCard* SellScreen::_buildCartPanel() {
  auto* card = new SectionCard(20);
  card->setObjectName(QStringLiteral("cartPanel"));
  auto* body = card->bodyLayout();
  body->setSpacing(7);  // close enough that three cart lines show on a 1024x700 screen

  auto* head = new QHBoxLayout;
  cartTitle_ = styledLabel(QStringLiteral("Cart"),
                           QStringLiteral("font-size: 15px; font-weight: 600;"), "cartTitle");
  head->addWidget(cartTitle_, 1);
  heldButton_ = new QPushButton;
  heldButton_->setObjectName(QStringLiteral("heldSalesButton"));
  heldButton_->setProperty("role", QStringLiteral("link"));
  setThemedIcon(heldButton_, QStringLiteral("pause"), &AppTokens::accent, 16);
  connect(heldButton_, &QPushButton::clicked, this, [this] { _showHeldSalesDialog(); });
  head->addWidget(heldButton_);
  body->addLayout(head);

  cartEmpty_ = styledLabel(QStringLiteral("Cart is empty."), QStringLiteral("font-size: 13px;"),
                           "cartEmpty");
  cartEmpty_->setProperty("tone", QStringLiteral("faint"));
  body->addWidget(cartEmpty_);

  linesBox_ = new QWidget;
  linesBox_->setObjectName(QStringLiteral("cartLines"));
  linesLayout_ = new QVBoxLayout(linesBox_);
  linesLayout_->setContentsMargins(0, 0, 0, 0);
  linesLayout_->setSpacing(6);
  linesScroll_ = new CartLinesScroll;
  linesScroll_->setWidget(linesBox_);
  body->addWidget(linesScroll_, 100);  // the room below the lines goes to them first

  auto* divider = new QFrame;
  divider->setProperty("role", QStringLiteral("divider"));
  body->addWidget(divider);

  body->addWidget(_sumRow(QStringLiteral("Subtotal"), &subtotalValue_));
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
  connect(discountField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cart_.discountText = text;
    _redraw();
  });
  fieldRow(QStringLiteral("Discount"), discountField_);
  ruleRow_ = _sumRow({}, &ruleValue_);
  ruleRow_->setObjectName(QStringLiteral("discountRuleRow"));
  ruleLabel_ = ruleRow_->property("sumLabel").value<QLabel*>();
  ruleLabel_->setObjectName(QStringLiteral("discountRuleLabel"));
  ruleValue_->setObjectName(QStringLiteral("discountRuleValue"));
  body->addWidget(ruleRow_);

  auto* vatRow = _sumRow(QStringLiteral("VAT"), &vatValue_);
  vatLabel_ = vatRow->property("sumLabel").value<QLabel*>();
  vatLabel_->setObjectName(QStringLiteral("vatLabel"));
  vatValue_->setObjectName(QStringLiteral("vatValue"));
  body->addWidget(vatRow);

  chargeField_ = numericField("chargeField", 90);
  connect(chargeField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cart_.consumptionChargeText = text;
    _redraw();
  });
  fieldRow(QStringLiteral("Consumption charge"), chargeField_);

  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(
      styledLabel(QStringLiteral("Total"), QStringLiteral("font-size: 16px; font-weight: 600;")),
      1);
  totalValue_ = styledLabel({}, QStringLiteral("font-size: 16px; font-weight: 600;"), "totalValue");
  totalValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totalRow->addWidget(totalValue_);
  body->addLayout(totalRow);

  auto labelled = [](const QString& label, QWidget* field, QLabel* helper = nullptr) {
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
  };

  paymentCombo_ = new QComboBox;
  paymentCombo_->setObjectName(QStringLiteral("paymentMethod"));
  paymentCombo_->addItem(QStringLiteral("Cash"), kCash);
  paymentCombo_->addItem(QStringLiteral("Card"), kCard);
  paymentCombo_->addItem(QStringLiteral("Transfer"), kTransfer);
  paymentCombo_->addItem(QStringLiteral("Split"), kSplit);
  connect(paymentCombo_, &QComboBox::activated, this, [this](int index) {
    const QString method = paymentCombo_->itemData(index).toString();
    cart_.paymentMethod = method.isEmpty() ? kCash : method;
    if (cart_.isSplit() && cart_.payments.isEmpty()) cart_.payments = startingSplitParts();
    errorText_.clear();
    _redraw();
  });
  body->addWidget(labelled(QStringLiteral("Payment method"), paymentCombo_));

  tenderedField_ = numericField("tenderedField");
  connect(tenderedField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cart_.tenderedText = text;
    errorText_.clear();  // a refusal is about what was typed before
    _redraw();
  });
  // Typing the amount and Enter charges, as the Charge button would.
  connect(tenderedField_, &QLineEdit::returnPressed, this, [this] {
    if (chargeButton_->isEnabled()) _checkout();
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
  connect(splitPanel_, &SplitPaymentPanel::partsEdited, this, [this](QList<PaymentPart> parts) {
    cart_.payments = std::move(parts);
    errorText_.clear();
    _redraw();
  });
  body->addWidget(splitPanel_);

  bankCombo_ = new QComboBox;
  bankCombo_->setObjectName(QStringLiteral("bankChoice"));
  bankCombo_->addItems(transferBanks());
  bankCombo_->setPlaceholderText(QStringLiteral("Bank (optional)"));
  bankCombo_->setCurrentIndex(-1);
  connect(bankCombo_, &QComboBox::activated, this, [this](int index) {
    cart_.transferBank = bankCombo_->itemText(index);
    _redraw();
  });
  bankBox_ = labelled(QStringLiteral("Bank (optional)"), bankCombo_);
  body->addWidget(bankBox_);

  otherBankField_ = new QLineEdit;
  otherBankField_->setObjectName(QStringLiteral("otherBankField"));
  connect(otherBankField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cart_.otherBankText = text;
    _redraw();
  });
  otherBankBox_ = labelled(QStringLiteral("Bank name"), otherBankField_);
  body->addWidget(otherBankBox_);

  prescriptionField_ = new QLineEdit;
  prescriptionField_->setObjectName(QStringLiteral("prescriptionField"));
  connect(prescriptionField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cart_.prescriptionRefText = text;
    if (errorText_.isEmpty()) return;
    errorText_.clear();
    _redraw();
  });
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
  connect(holdButton_, &QPushButton::clicked, this, [this] { _holdCurrentSale(); });
  buttons->addWidget(holdButton_);
  chargeButton_ = new QPushButton;
  chargeButton_->setObjectName(QStringLiteral("chargeButton"));
  chargeButton_->setProperty("role", QStringLiteral("primary"));
  chargeButton_->setMinimumHeight(42);
  connect(chargeButton_, &QPushButton::clicked, this, [this] { _checkout(); });
  buttons->addWidget(chargeButton_, 1);
  body->addLayout(buttons);
  body->addStretch(1);
  return card;
}

// Moves the persistent parts (header, search block, grid, cart) into the arrangement for the
// width: a row with their own scrolling when wide, one scrolling column when narrow. In the row
// the cart lines scroll on their own, so the totals and Charge stay in view under a long cart.
void SellScreen::_arrange(bool wide) {
  if (arranged_ && wide == wide_) return;
  arranged_ = true;
  wide_ = wide;

  if (gridScroll_ != nullptr) {
    gridScroll_->takeWidget();
    delete gridScroll_;
    gridScroll_ = nullptr;
  }
  if (cartScroll_ != nullptr) {
    cartScroll_->takeWidget();
    cartScroll_ = nullptr;
  }
  for (QWidget* part : std::initializer_list<QWidget*>{header_, searchBlock_, cartCard_, grid_}) {
    part->setParent(this);
  }
  delete arrangement_;

  if (wide) {
    arrangement_ = new QWidget;
    auto* column = new QVBoxLayout(arrangement_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    gridScroll_ = new QScrollArea;
    gridScroll_->setObjectName(QStringLiteral("gridScroll"));
    gridScroll_->setWidgetResizable(true);
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll_->setWidget(grid_);
    searchLayout_->addWidget(gridScroll_, 1);
    row->addWidget(searchBlock_, 1);
    cartScroll_ = new QScrollArea;
    cartScroll_->setObjectName(QStringLiteral("cartScroll"));
    cartScroll_->setWidgetResizable(true);
    cartScroll_->setFrameShape(QFrame::NoFrame);
    cartScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cartScroll_->setFixedWidth(340);
    cartScroll_->setWidget(cartCard_);
    row->addWidget(cartScroll_);
    column->addLayout(row, 1);
    // Four columns once there is room for them; on a smaller screen as many as fit.
    grid_->setColumns(width() >= kFourColumnsWidth ? 4 : 0);
    linesScroll_->setKeepAll(false);
  } else {
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("pageScroll"));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    searchLayout_->addWidget(grid_);
    column->addWidget(searchBlock_);
    column->addSpacing(20);
    column->addWidget(cartCard_);
    column->addStretch(1);
    page->setWidget(content);
    arrangement_ = page;
    grid_->setColumns(0);
    linesScroll_->setKeepAll(true);
  }
  root_->addWidget(arrangement_);
  for (QWidget* part : std::initializer_list<QWidget*>{header_, searchBlock_, cartCard_, grid_}) {
    part->show();
  }
}

void SellScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _arrange(event->size().width() >= kWideLayoutWidth);
  if (wide_) grid_->setColumns(event->size().width() >= kFourColumnsWidth ? 4 : 0);
}

// ---------------------------------------------------------------------------------------------
// Drawing from state

const QList<qsizetype>& SellScreen::_shownRows() const {
  const QString query = searchField_->text().trimmed().toLower();
  const bool sameList = filterGeneration_ == productsGeneration_;
  if (sameList && query == filterQuery_) return filterRows_;
  const qsizetype count = products_.size();

  // A longer text matches only products the shorter one matched: keep those of the rows shown
  // that still match and go on from where the last search stopped, so typing a name reads the
  // list about once in all.
  QList<qsizetype> rows;
  qsizetype next = 0;
  if (sameList && query.contains(filterQuery_)) {
    for (const qsizetype row : std::as_const(filterRows_)) {
      if (products_.matches(row, query)) rows.append(row);
    }
    next = filterScannedTo_;
  }
  while (next < count && rows.size() < kGridSize) {
    const qsizetype row = products_.nextMatch(query, next);
    if (row >= count) {
      next = count;
      break;
    }
    rows.append(row);
    next = row + 1;
  }
  filterQuery_ = query;
  filterGeneration_ = productsGeneration_;
  filterRows_ = rows;
  filterScannedTo_ = next;
  return filterRows_;
}

QList<Product> SellScreen::_filtered() const {
  QList<Product> shown;
  for (const qsizetype row : _shownRows()) shown.append(products_[row]);
  return shown;
}

void SellScreen::_redraw() {
  cart_.taxRate = _taxRate();
  const QString symbol = _currencySymbol();
  _redrawGrid();

  // Not-found banner.
  if (notFoundBarcode_) {
    const QString role = _role();
    const bool canAddProducts = role == QLatin1String("SUPER_ADMIN") ||
                                role == QLatin1String("SUPERVISOR") ||
                                role == QLatin1String("DATA_ENTRY");
    const QString quoted = QStringLiteral("Barcode \"") + *notFoundBarcode_ + QLatin1Char('"');
    bannerText_->setText(
        canAddProducts
            ? quoted + QStringLiteral(" isn't in the system. Add it from the Products screen.")
            : quoted + QStringLiteral(" isn't in the system. Notify the admin or "
                                      "manager to add it."));
    notifyButton_->setVisible(!canAddProducts && !notified_);
    notifiedLabel_->setVisible(!canAddProducts && notified_);
  }
  banner_->setVisible(notFoundBarcode_.has_value());
  _placeBanner();

  // Cart panel.
  cartTitle_->setText(cart_.heldSaleId ? QStringLiteral("Cart (resumed)") : QStringLiteral("Cart"));
  heldButton_->setText(heldCount_ < 1 ? QStringLiteral("Held sales")
                                      : QStringLiteral("Held (%1)").arg(heldCount_));
  cartEmpty_->setVisible(cart_.isEmpty());
  _redrawCartLines();
  subtotalValue_->setText(money(cart_.subtotal(), symbol));
  vatLabel_->setText(QStringLiteral("VAT (") + QString::number(cart_.taxRate, 'f', 1) +
                     QStringLiteral("%)"));
  vatValue_->setText(money(cart_.taxAmount(), symbol));
  syncText(discountField_, cart_.discountText);
  const auto rule = cart_.appliedRuleName();
  ruleRow_->setVisible(rule.has_value());
  ruleLabel_->setText(rule ? QStringLiteral("Discount: ") + *rule : QString());
  ruleValue_->setText(QStringLiteral("−") + money(cart_.appliedDiscount(), symbol));
  syncText(chargeField_, cart_.consumptionChargeText);
  totalValue_->setText(money(cart_.total(), symbol));

  const int methodIndex = paymentCombo_->findData(cart_.paymentMethod);
  if (paymentCombo_->currentIndex() != methodIndex) paymentCombo_->setCurrentIndex(methodIndex);
  const bool cash = cart_.paymentMethod == kCash;
  const bool transfer = cart_.paymentMethod == kTransfer;
  tenderedBox_->setVisible(cash);
  syncText(tenderedField_, cart_.tenderedText);
  changeLabel_->setVisible(!cart_.tenderedText.isEmpty());
  changeLabel_->setText(QStringLiteral("Change due: ") + money(cart_.change(), symbol));
  bankBox_->setVisible(transfer);
  const int bankIndex = cart_.transferBank ? bankCombo_->findText(*cart_.transferBank) : -1;
  if (bankCombo_->currentIndex() != bankIndex) bankCombo_->setCurrentIndex(bankIndex);
  otherBankBox_->setVisible(transfer && cart_.transferBank == kOtherBank);
  syncText(otherBankField_, cart_.otherBankText);
  splitPanel_->setVisible(cart_.isSplit());
  if (cart_.isSplit()) splitPanel_->redraw(cart_.payments, cart_.splitStanding(), symbol);
  prescriptionBox_->setVisible(cart_.needsPrescriptionRef());
  syncText(prescriptionField_, cart_.prescriptionRefText);

  errorBanner_->setMessage(errorText_);
  errorPin_->place();
  const bool ready = !busy_ && !cart_.isEmpty();
  holdButton_->setEnabled(ready);
  chargeButton_->setEnabled(ready && (!cart_.isSplit() || cart_.splitStanding().covers));
  chargeButton_->setText(busy_ ? QStringLiteral("Processing…")
                               : QStringLiteral("Charge ") + money(cart_.total(), symbol));
}

void SellScreen::_redrawGrid() {
  const QList<qsizetype>& rows = _shownRows();
  QList<Product> shown;
  for (const qsizetype row : rows) shown << products_[row];
  const QString symbol = _currencySymbol();
  if (shown != shownProducts_ || symbol != shownSymbol_) {
    shownProducts_ = shown;
    shownSymbol_ = symbol;
    QList<ProductCard*> cards;
    for (const qsizetype row : rows) {
      auto* card = new ProductCard(products_[row], symbol);
      connect(card, &ProductCard::tapped, this, [this](const Product& tapped) {
        _addToCart(tapped);
        _redraw();
      });
      cards.append(card);
    }
    grid_->setCards(cards);
  }
  const auto count = rows.size();
  countLabel_->setText(QString::number(count) + QStringLiteral(" item") +
                       (count == 1 ? QString() : QStringLiteral("s")));
}

void SellScreen::_redrawCartLines() {
  const QString symbol = _currencySymbol();
  QStringList ids;
  for (const CartLine& line : cart_.lines) ids << line.product.id;
  if (ids != shownLineIds_) {
    shownLineIds_ = ids;
    // Rows go once the current event is done: the click that removed a line came from one.
    for (QWidget* row : std::as_const(lineRows_)) {
      linesLayout_->removeWidget(row);
      row->hide();
      row->deleteLater();
    }
    lineRows_.clear();
    for (const CartLine& line : cart_.lines) {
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
      auto* each =
          new ElidedLabel(money(line.product.sellingPrice, symbol) + QStringLiteral(" each"));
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
      connect(quantity, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (cart_.setQuantityText(id, text)) _redraw();
      });
      // Leaving the field shows the quantity in force again.
      connect(quantity, &QLineEdit::editingFinished, this, [this] { _redraw(); });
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
      connect(remove, &QPushButton::clicked, this, [this, id] {
        cart_.remove(id);
        _redraw();
      });
      layout->addWidget(remove);
      linesLayout_->addWidget(row);
      lineRows_.append(row);
    }
    linesScroll_->fit();
  }
  for (int i = 0; i < lineRows_.size(); ++i) {
    const CartLine& line = cart_.lines[i];
    QWidget* row = lineRows_[i];
    auto* quantity = row->findChild<QLineEdit*>(QStringLiteral("quantityField"));
    // While the cashier is typing a quantity that does not read, the text stays as typed;
    // a line that a scan or tap just grew shows its new count all the same.
    if (!quantity->hasFocus() || line.product.id == grownLineId_)
      syncText(quantity, QString::number(line.quantity));
    row->findChild<QLabel*>(QStringLiteral("lineAmount"))
        ->setText(money(line.product.sellingPrice * line.quantity, symbol));
  }
  // The line a scan or tap just added or grew is brought into view.
  if (const auto at = shownLineIds_.indexOf(grownLineId_); !grownLineId_.isEmpty() && at >= 0)
    linesScroll_->showLine(lineRows_[at]);
  grownLineId_.clear();
}

// ---------------------------------------------------------------------------------------------
// Cart and search

void SellScreen::_addToCart(const Product& product) {
  notFoundBarcode_.reset();
  notified_ = false;
  errorText_.clear();
  cart_.add(product);
  grownLineId_ = product.id;
}

QCoro::Task<> SellScreen::_load(bool everything) {
  QPointer<SellScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  const int load = ++loadsStarted_;
  try {
    // Once a list is held, only what changed since is asked for; the server answers the whole
    // list when it does not know the version. Read, and a whole list indexed, on a worker while
    // it arrives; a delta is small and changes the held index in place.
    // Started in its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    auto reading = orvanta::readCatalogue(*api, catalogueVersion_);
    orvanta::CatalogueAnswer result = co_await std::move(reading);
    if (!self) co_return;
    orvanta::ProductList& list = result.list;
    std::optional<orvanta::ProductSearchIndex>& whole = result.whole;
    if (load > loadShown_) {
      loadShown_ = load;
      catalogueVersion_ = list.version;
      if (whole) {
        std::swap(products_, *whole);
        ++productsGeneration_;
      } else if (!list.products.isEmpty() || !list.removed.isEmpty()) {
        products_.apply(list);
        ++productsGeneration_;
      }
      _redraw();
    }
    if (whole) releaseOffThread(std::move(*whole));
  } catch (...) {
    co_return;  // the previous lists stay
  }
  try {
    const Json answer = co_await api->listActiveDiscounts();
    if (!self) co_return;
    cart_.activeRules =
        listFromJson<DiscountRule>(answer.contains("rules") ? answer["rules"] : Json(), "rules");
    _redraw();
  } catch (...) {
  }
  if (!self || !everything) co_return;
  try {
    const Json answer = co_await api->listPrinters();
    if (!self) co_return;
    printers_ = listFromJson<PrinterConfig>(
        answer.contains("printers") ? answer["printers"] : Json(), "printers");
    _redraw();
  } catch (...) {
  }
  if (!self) co_return;
  try {
    const Json answer = co_await api->listHeldSales();
    if (!self) co_return;
    const auto held = answer.find("heldSales");
    if (held != answer.end() && held->is_array()) {
      heldCount_ = static_cast<int>(held->size());
      _redraw();
    }
  } catch (...) {
  }
}

QCoro::Task<> SellScreen::_onBarcodeSubmit(QString code) {
  code = code.trimmed();
  if (code.isEmpty()) co_return;
  notFoundBarcode_.reset();
  errorText_.clear();
  notified_ = false;
  // A loaded product's code goes into the cart before anything is drawn, so the screen is
  // drawn once for the scan.
  if (const Product* found = products_.byBarcode(code)) {
    _addToCart(*found);
    searchField_->clear();
    _redraw();
    co_return;
  }
  _redraw();

  QPointer<SellScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  Json answer;
  try {
    answer = co_await api->lookupBarcode(code);
  } catch (...) {
    co_return;  // a failed lookup is silent
  }
  if (!self) co_return;
  const auto found = answer.find("found");
  if (found != answer.end() && found->is_boolean() && found->get<bool>()) {
    std::optional<Product> product;
    try {
      product = Product::fromJson(answer.contains("product") ? answer["product"] : Json());
    } catch (...) {
      co_return;
    }
    _addToCart(*product);
    searchField_->clear();
  } else {
    notFoundBarcode_ = code;
    // The banner names the code; the field is ready for the next scan.
    searchField_->clear();
  }
  _redraw();
}

bool SellScreen::eventFilter(QObject* watched, QEvent* event) {
  // Every key press from the system reaches the window object first and is then forwarded to
  // the focus widget and its parents, each a delivery this filter sees again: look at the
  // window's copy only, so that each key counts once.
  if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
    if (_handleHardwareKey(event)) return true;
  }
  if ((watched == countLabel_ || watched == searchBlock_) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    _placeBanner();
  }
  return QWidget::eventFilter(watched, event);
}

void SellScreen::_placeBanner() {
  if (banner_->isHidden()) return;
  const int width = searchBlock_->width();
  const int height =
      banner_->hasHeightForWidth() ? banner_->heightForWidth(width) : banner_->sizeHint().height();
  banner_->setGeometry(0, countLabel_->y(), width, height);
  banner_->raise();
}

bool SellScreen::_handleHardwareKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const orvanta::ScanBurstDetector::Verdict verdict = scanner_.keyPressed(key->key(), key->text());
  if (verdict.burstBegins) _rememberBurstField();
  if (!verdict.scan) return false;

  const QString& taken = *verdict.scan;
  if (searchField_->hasFocus()) {
    // The field's own submit takes the scan; a search typed before it is not part of the code.
    if (burstField_ == searchField_ && searchField_->text() != taken) {
      scanPassingThrough_ = true;
      searchField_->setText(taken);
      scanPassingThrough_ = false;
    }
    burstField_ = nullptr;
    return false;
  }
  _restoreBurstField();
  // The grid is not drawn for the code on its way through the field: a known code empties the
  // field again at once, and the submit draws the screen for an unknown one.
  scanPassingThrough_ = true;
  searchField_->setText(taken);
  scanPassingThrough_ = false;
  _onBarcodeSubmit(taken);
  return true;
}

void SellScreen::_rememberBurstField() {
  burstField_ = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (burstField_ == nullptr) return;
  burstFieldText_ = burstField_->text();
  burstFieldCursor_ = burstField_->cursorPosition();
}

// The scanner's characters also reached the focused field (the key handler cannot hold them
// back before it knows a burst is a scan): the field gets its text back, and whatever follows
// its edits (the cart's discount, a line's quantity, a form's draft) hears of it as an edit.
void SellScreen::_restoreBurstField() {
  QLineEdit* field = burstField_;
  burstField_ = nullptr;
  if (field == nullptr || field == searchField_ || field->text() == burstFieldText_) return;
  field->setText(burstFieldText_);
  field->setCursorPosition(burstFieldCursor_);
  Q_EMIT field->textEdited(burstFieldText_);
}

QCoro::Task<> SellScreen::_notifyAdmin() {
  if (!notFoundBarcode_) co_return;
  const QString code = *notFoundBarcode_;
  QPointer<SellScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  try {
    co_await api->reportMissingProduct(code);
  } catch (...) {
    co_return;
  }
  // A newer scan may have replaced the code meanwhile; the flag belongs to the code reported.
  if (!self || notFoundBarcode_ != code) co_return;
  notified_ = true;
  _redraw();
}

// ---------------------------------------------------------------------------------------------
// Checkout

std::optional<PrinterConfig> SellScreen::_defaultPrinter() const {
  for (const PrinterConfig& printer : printers_) {
    if (printer.isDefault) return printer;
  }
  return std::nullopt;
}

QCoro::Task<> SellScreen::_checkout() {
  errorText_.clear();
  if (cart_.isEmpty()) {
    errorText_ = QStringLiteral("Add at least one item to the cart.");
    _redraw();
    co_return;
  }
  if (cart_.paymentMethod == kCash && !cart_.tenderCoversTotal()) {
    errorText_ = QStringLiteral("Amount tendered is less than the total due.");
    _redraw();
    co_return;
  }
  if (cart_.needsPrescriptionRef() && cart_.prescriptionRefText.trimmed().isEmpty()) {
    errorText_ = QStringLiteral(
        "This sale includes a prescription-only item — enter a prescription/doctor reference.");
    _redraw();
    co_return;
  }
  busy_ = true;
  _redraw();

  QPointer<SellScreen> self(this);
  std::exception_ptr failure;
  try {
    Json items = Json::array();
    for (const CartLine& line : std::as_const(cart_.lines)) {
      items.push_back({{"productId", utf8(line.product.id)}, {"quantity", line.quantity}});
    }
    Json body = {{"items", items},
                 {"discountAmount", cart_.discount()},
                 {"consumptionCharge", cart_.consumptionCharge()},
                 {"paymentMethod", utf8(cart_.paymentMethod)}};
    if (cart_.paymentMethod == kCash) body["amountTendered"] = cart_.tendered();
    if (cart_.isSplit()) body["payments"] = splitPaymentsJson(cart_.payments);
    if (const auto bank = cart_.resolvedBank();
        cart_.paymentMethod == kTransfer && bank && !bank->isEmpty()) {
      body["transferBank"] = utf8(*bank);
    }
    if (cart_.needsPrescriptionRef())
      body["prescriptionRef"] = utf8(cart_.prescriptionRefText.trimmed());
    if (cart_.heldSaleId) body["heldSaleId"] = utf8(*cart_.heldSaleId);

    ApiClient* api = state_.api();
    if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
    const Json answer = co_await api->createSale(body, cart_.idempotencyKey);
    if (!self) co_return;  // the sale is stored; this screen is gone

    const auto stored = answer.find("receipt");
    if (stored == answer.end() || !stored->is_object()) {
      throw std::runtime_error("The sale was stored, but its receipt was missing from the answer.");
    }
    Json receipt = *stored;
    const auto rule = answer.find("appliedDiscountRule");
    receipt["appliedDiscountRule"] = rule != answer.end() ? *rule : Json();

    _printReceiptIfPossible(receipt);  // runs alongside the dialog
    if (!self) co_return;
    co_await _showReceipt(receipt);
    if (!self) co_return;
    // A sale leaves the printers as they were, and the held sales unless it closed one.
    const bool closedHeldSale = cart_.heldSaleId.has_value();
    cart_.reset();
    _redraw();
    co_await _load(closedHeldSale);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) errorText_ = failureText(failure);
  busy_ = false;
  _redraw();
}

QCoro::Task<> SellScreen::_showReceipt(Json receipt) {
  QPointer<SaleSuccessDialog> dialog = new SaleSuccessDialog(receipt, this);
  receiptDialog_ = dialog;
  co_await waitUntilClosed(dialog, false);
  if (dialog) dialog->deleteLater();
}

QCoro::Task<> SellScreen::_printReceiptIfPossible(Json receipt) {
  const std::optional<PrinterConfig> printer = _defaultPrinter();
  QPointer<SellScreen> self(this);
  if (printer) {
    if (printer->type == QLatin1String("USB") && printer->address && !printer->address->isEmpty()) {
      bool taken = false;
      try {
        taken = co_await orvanta::printReceiptDirect(printer->name, receipt, printer->queueName());
      } catch (...) {
        // Printing problems are in the print log; the sale is done either way.
      }
      // The sale-complete dialog says the drawer opened only once a printer took the job.
      if (self && taken && receiptDialog_ && receiptDialog_->receipt() == receipt)
        receiptDialog_->showReceiptPrinted();
    }
    co_return;
  }
  if (printerPromptShown_ || _role() != QLatin1String("SUPER_ADMIN")) co_return;
  printerPromptShown_ = true;
  // Let checkout open the sale-complete dialog first.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  co_await _promptPrinterSetup();
}

QCoro::Task<> SellScreen::_createDefaultPrinter(QString name, QString address) {
  ApiClient* api = state_.api();
  if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
  Json body = Json::object();
  body["name"] = utf8(name);
  body["type"] = std::string("USB");
  body["address"] = utf8(address);
  body["isDefault"] = true;
  co_await api->createPrinter(body);
}

QCoro::Task<> SellScreen::_promptPrinterSetup() {
  QPointer<SellScreen> self(this);
  if (!self) co_return;
  QList<orvanta::SystemPrinter> found;
  try {
    found = orvanta::systemPrinters();
  } catch (...) {
    co_return;
  }

  if (found.size() == 1) {
    const orvanta::SystemPrinter printer = found.first();
    try {
      co_await _createDefaultPrinter(printer.displayName, printer.identifier);
      if (!self) co_return;
      co_await _load();
      if (!self) co_return;
      showNotice(this, QStringLiteral("Printer detected and set up automatically: ") +
                           printer.displayName);
    } catch (...) {
    }
    co_return;
  }

  // Ask once the sale-complete dialog has closed: the question must not hide the total and the
  // change from the cashier.
  if (QPointer<SaleSuccessDialog> shown = receiptDialog_; shown && shown->isVisible()) {
    co_await qCoro(shown.data(), &QDialog::finished);
    if (!self) co_return;
  }
  QPointer<QDialog> dialog = makePrinterPromptDialog(this, found);
  const std::optional<int> result = co_await waitUntilClosed(dialog);
  if (dialog) dialog->deleteLater();
  if (!self || !result) co_return;
  const int index = *result - kPickedPrinter;
  if (index < 0 || index >= found.size()) co_return;
  try {
    co_await _createDefaultPrinter(found[index].displayName, found[index].identifier);
    if (!self) co_return;
    co_await _load();
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------
// Held sales

QCoro::Task<> SellScreen::_holdCurrentSale() {
  if (cart_.isEmpty()) co_return;
  QPointer<SellScreen> self(this);
  QPointer<QDialog> dialog = makeHoldDialog(this);
  const std::optional<int> result = co_await waitUntilClosed(dialog);
  const QString note = dialog ? holdNote(dialog).trimmed() : QString();
  if (dialog) dialog->deleteLater();
  if (!self || result != QDialog::Accepted) co_return;

  Json items = Json::array();
  for (const CartLine& line : std::as_const(cart_.lines)) {
    items.push_back({{"productId", utf8(line.product.id)}, {"quantity", line.quantity}});
  }
  Json body = {{"items", items},
               {"discountAmount", cart_.discount()},
               {"consumptionCharge", cart_.consumptionCharge()},
               // A split is tendered when the sale is charged; a held one comes back as cash.
               {"paymentMethod", utf8(cart_.isSplit() ? kCash : cart_.paymentMethod)}};
  if (const auto bank = cart_.resolvedBank();
      cart_.paymentMethod == kTransfer && bank && !bank->isEmpty()) {
    body["transferBank"] = utf8(*bank);
  }
  if (!note.isEmpty()) body["label"] = utf8(note);
  body["idempotencyKey"] = utf8(cart_.idempotencyKey);

  std::exception_ptr failure;
  try {
    ApiClient* api = state_.api();
    if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
    co_await api->holdSale(body);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    errorText_ = failureText(failure);
    _redraw();
    co_return;
  }
  cart_.reset();
  _redraw();
  co_await _load();
}

QCoro::Task<> SellScreen::_showHeldSalesDialog() {
  QPointer<SellScreen> self(this);
  Json heldSales = Json::array();
  std::exception_ptr failure;
  try {
    ApiClient* api = state_.api();
    if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
    const Json answer = co_await api->listHeldSales();
    const auto list = answer.find("heldSales");
    if (list != answer.end() && list->is_array()) heldSales = *list;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    errorText_ = failureText(failure);
    _redraw();
    co_return;
  }

  QPointer<HeldSalesDialog> dialog = new HeldSalesDialog(heldSales, _currencySymbol(), this);
  co_await waitUntilClosed(dialog);
  const auto choice = dialog ? dialog->choice() : std::nullopt;
  if (dialog) dialog->deleteLater();
  if (!self || !choice) co_return;
  const Json& sale = heldSales[static_cast<std::size_t>(choice->index)];
  if (choice->kind == HeldSalesDialog::Choice::resume) {
    co_await _resumeHeldSale(sale);
  } else {
    co_await _discardHeldSale(stringMember(sale, "id").value_or(QString()));
  }
}

QCoro::Task<> SellScreen::_resumeHeldSale(Json heldSale) {
  QPointer<SellScreen> self(this);
  if (!cart_.isEmpty()) {
    dialogs::Question question{
        QStringLiteral("Replace current cart?"),
        QStringLiteral("There's already a cart on screen. Resuming this held sale will "
                       "replace it — hold the current cart first if you need it."),
        QStringLiteral("Replace"), QStringLiteral("Cancel"), true};
    QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
    const bool replace = co_await std::move(asking);
    if (!self || !replace) co_return;
  }

  QList<CartLine> lines;
  int leftOut = 0;
  const auto items = heldSale.find("items");
  if (items != heldSale.end() && items->is_array()) {
    for (const Json& item : *items) {
      const auto available = item.find("available");
      const auto productId = stringMember(item, "productId");
      const auto quantity = item.find("quantity");
      const Product* product = nullptr;
      if (available != item.end() && available->is_boolean() && available->get<bool>() &&
          productId) {
        product = products_.byId(*productId);
      }
      // A quantity below one whole unit cannot make a cart line.
      const double whole =
          quantity != item.end() && quantity->is_number() ? std::trunc(quantity->get<double>()) : 0;
      if (product == nullptr || whole < 1 || whole > std::numeric_limits<int>::max()) {
        ++leftOut;
        continue;
      }
      lines.append(CartLine{*product, static_cast<int>(whole)});
    }
  }

  cart_.lines = lines;
  cart_.discountText = amountText(heldSale, "discountAmount");
  cart_.consumptionChargeText = amountText(heldSale, "consumptionCharge");
  cart_.paymentMethod = stringMember(heldSale, "paymentMethod").value_or(kCash);
  const QString bank = stringMember(heldSale, "transferBank").value_or(QString());
  if (bank.isEmpty()) {
    cart_.transferBank.reset();
    cart_.otherBankText.clear();
  } else if (transferBanks().contains(bank)) {
    cart_.transferBank = bank;
    cart_.otherBankText.clear();
  } else {
    cart_.transferBank = kOtherBank;
    cart_.otherBankText = bank;
  }
  cart_.heldSaleId = stringMember(heldSale, "id");
  cart_.idempotencyKey =
      stringMember(heldSale, "idempotencyKey").value_or(Cart::newIdempotencyKey());
  errorText_ = leftOut > 0
                   ? QString::number(leftOut) + QStringLiteral(
                                                    " item(s) from this held sale are no longer "
                                                    "available and were left out.")
                   : QString();
  _redraw();
}

QCoro::Task<> SellScreen::_discardHeldSale(QString id) {
  QPointer<SellScreen> self(this);
  std::exception_ptr failure;
  try {
    ApiClient* api = state_.api();
    if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
    co_await api->discardHeldSale(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    errorText_ = failureText(failure);
    _redraw();
    co_return;
  }
  co_await _load();
}
