#include "screens/selling/sale_success_dialog.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>

#include "theme/app_theme.h"
#include "theme/fonts.h"
#include "widgets/click_barrier.h"
#include "widgets/money_text.h"
#include "widgets/time_text.h"

using Json = nlohmann::json;

// The round check mark at the top; it grows in from nothing when the dialog opens.
class CheckBadge : public QWidget {
 public:
  explicit CheckBadge(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(64, 64);
    setObjectName(QStringLiteral("checkBadge"));
  }
  void setScale(double scale) {
    scale_ = scale;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale_, scale_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokensOf().successSoft);
    painter.drawEllipse(QPointF(0, 0), 32, 32);
    painter.setPen(tokensOf().success);
    painter.setFont(iconFont(36));
    painter.drawText(QRectF(-32, -32, 64, 64), Qt::AlignCenter, QStringLiteral("check"));
  }

 private:
  double scale_ = 0;
};

namespace {

std::shared_ptr<TimerSource>& timerSourceSlot() {
  static std::shared_ptr<TimerSource> source;
  return source;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A text key counts only when it holds a non-empty text.
std::optional<QString> presentText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto text = QString::fromStdString(value->get<std::string>());
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool isAbsent(const Json* value) {
  return value == nullptr || value->is_null();
}

// The text form of whatever a shown-as-is key holds; "" when absent.
QString asText(const Json* value) {
  if (isAbsent(value)) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

double amount(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
                  const char* tone = nullptr) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2;")
                           .arg(pixelSize)
                           .arg(weight == QFont::Normal ? 400 : weight));
  if (tone != nullptr) label->setProperty("tone", QString::fromLatin1(tone));
  return label;
}

QFrame* rule() {
  auto* line = new QFrame;
  line->setProperty("role", QStringLiteral("divider"));
  return line;
}

// One line of the totals block: label at the left, value at the right edge.
QWidget* _row(const QString& label, const QString& value, bool bold = false) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("receiptRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  const int size = bold ? 14 : 12;
  const auto weight = bold ? QFont::DemiBold : QFont::Normal;
  auto* left = textLabel(label, size, weight);
  left->setObjectName(QStringLiteral("rowLabel"));
  auto* right = textLabel(value, size, weight);
  right->setObjectName(QStringLiteral("rowValue"));
  right->setWordWrap(false);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(left, 1);
  layout->addWidget(right);
  return row;
}

// How the customer paid, as the printed receipt says it; "" for a method it does not know.
QString paymentLine(const QString& method, const std::optional<QString>& bank) {
  if (method == QLatin1String("CASH")) return QStringLiteral("Paid in cash");
  if (method == QLatin1String("CARD")) return QStringLiteral("Paid by card");
  if (method == QLatin1String("TRANSFER"))
    return bank ? QStringLiteral("Transfer — ") + *bank : QStringLiteral("Paid by transfer");
  if (method == QLatin1String("SPLIT")) return QStringLiteral("Split payment");
  return {};
}

void restyle(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

void SaleSuccessDialog::showPrinting() {
  printStatus_->setText(QStringLiteral("Printing receipt…"));
  printStatus_->setProperty("tone", QStringLiteral("faint"));
  printStatus_->show();
  printAgainButton_->hide();
  restyle(printStatus_);
}

void SaleSuccessDialog::showPrinted(bool drawerOpened) {
  printStatus_->setText(drawerOpened ? QStringLiteral("Receipt printed · drawer opened")
                                     : QStringLiteral("Receipt printed"));
  printStatus_->setProperty("tone", QStringLiteral("faint"));
  printStatus_->show();
  printAgainButton_->hide();
  restyle(printStatus_);
}

void SaleSuccessDialog::showNotPrinted(const QString& reason, bool mayRetry) {
  printStatus_->setText(QStringLiteral("Receipt not printed: ") + reason +
                        (mayRetry ? QStringLiteral(" — Print again") : QString()));
  printStatus_->setProperty("tone", QStringLiteral("danger"));
  printStatus_->show();
  printAgainButton_->setVisible(mayRetry);
  restyle(printStatus_);
  // A printer that failed needs the cashier's eye: no closing by itself. A till without a
  // printer goes on as usual.
  if (!mayRetry) return;
  heldOpen_ = true;
  closeTimer_.reset();
  tickTimer_.reset();
  updateButton();
}

void SaleSuccessDialog::setTimerSource(std::shared_ptr<TimerSource> source) {
  timerSourceSlot() = std::move(source);
}

SaleSuccessDialog::SaleSuccessDialog(const Json& receipt, QWidget* parent)
    : QDialog(parent), receipt_(receipt) {
  setObjectName(QStringLiteral("saleSuccessDialog"));
  setWindowTitle(QStringLiteral("Sale complete"));
  setFixedWidth(380);

  const auto symbol = presentText(receipt_, "currencySymbol").value_or(kDefaultCurrencySymbol);
  auto moneyOf = [&](const char* key) { return money(amount(receipt_, key), symbol); };

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 24, 24, 20);
  root->setSpacing(6);

  badge_ = new CheckBadge;
  root->addWidget(badge_, 0, Qt::AlignHCenter);
  auto* title = textLabel(QStringLiteral("Sale complete"), 18, QFont::DemiBold, "success");
  title->setAlignment(Qt::AlignCenter);
  root->addWidget(title);
  // How printing went; its line is kept meanwhile so nothing moves.
  printStatus_ = textLabel(QString(), 12);
  printStatus_->setObjectName(QStringLiteral("printStatus"));
  printStatus_->setProperty("tone", QStringLiteral("faint"));
  printStatus_->setAlignment(Qt::AlignCenter);
  QSizePolicy keepRoom = printStatus_->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  printStatus_->setSizePolicy(keepRoom);
  printStatus_->hide();
  root->addWidget(printStatus_);
  printAgainButton_ = new QPushButton(QStringLiteral("Print again"));
  printAgainButton_->setObjectName(QStringLiteral("printAgainButton"));
  connect(printAgainButton_, &QPushButton::clicked, this, &SaleSuccessDialog::printAgainRequested);
  printAgainButton_->hide();
  root->addWidget(printAgainButton_, 0, Qt::AlignHCenter);

  // The receipt copy scrolls when a sale has many lines.
  auto* body = new QWidget;
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 8, 0, 8);
  lines->setSpacing(4);
  auto addCentered = [&](QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    lines->addWidget(label);
  };
  auto small = [](const QString& text) { return textLabel(text, 12); };
  auto faint = [](const QString& text, int size = 12) {
    return textLabel(text, size, QFont::Normal, "faint");
  };

  const QString heading = presentText(receipt_, "tenantName")
                              .value_or(isAbsent(member(receipt_, "businessName"))
                                            ? QStringLiteral("Orvanta")
                                            : asText(member(receipt_, "businessName")));
  auto* headingLabel = textLabel(heading, 15, QFont::DemiBold);
  headingLabel->setObjectName(QStringLiteral("receiptHeading"));
  addCentered(headingLabel);
  for (const char* key : {"companyPhone", "companyEmail", "companyWebsite"}) {
    if (auto text = presentText(receipt_, key)) addCentered(small(*text));
  }
  addCentered(small(localTimeText(asText(member(receipt_, "createdAt")))));
  if (auto number = presentText(receipt_, "receiptNumber")) {
    auto* label = small(QStringLiteral("Receipt ") + *number);
    label->setObjectName(QStringLiteral("receiptNumber"));
    addCentered(label);
  }

  lines->addWidget(rule());
  if (const Json* items = member(receipt_, "items"); items != nullptr && items->is_array()) {
    for (const Json& item : *items) {
      const QString label =
          asText(member(item, "quantity")) + QStringLiteral(" × ") + asText(member(item, "name"));
      lines->addWidget(_row(label, money(amount(item, "lineTotal"), symbol)));
    }
  }
  lines->addWidget(rule());

  lines->addWidget(_row(QStringLiteral("Subtotal"), moneyOf("subtotal")));
  // The discount comes off before VAT, as on the printed receipt.
  if (amount(receipt_, "discountAmount") > 0) {
    const Json* ruleName = member(receipt_, "appliedDiscountRule");
    const QString label = isAbsent(ruleName)
                              ? QStringLiteral("Discount")
                              : QStringLiteral("Discount (") + asText(ruleName) + QLatin1Char(')');
    lines->addWidget(_row(label, QLatin1Char('-') + moneyOf("discountAmount")));
  }
  const Json* rate = member(receipt_, "taxRate");
  lines->addWidget(_row(rate != nullptr && rate->is_number()
                            ? QStringLiteral("VAT (%1%)").arg(rate->get<double>())
                            : QStringLiteral("VAT"),
                        moneyOf("taxAmount")));
  if (amount(receipt_, "consumptionCharge") > 0) {
    lines->addWidget(_row(QStringLiteral("Consumption charge"), moneyOf("consumptionCharge")));
  }
  lines->addWidget(_row(QStringLiteral("Total"), moneyOf("total"), true));
  const Json* method = member(receipt_, "paymentMethod");
  const QString paidBy = paymentLine(asText(method), presentText(receipt_, "transferBank"));
  if (!paidBy.isEmpty()) {
    auto* label = small(paidBy);
    label->setObjectName(QStringLiteral("paidBy"));
    lines->addWidget(label);
  }
  if (method != nullptr && method->is_string() && method->get<std::string>() == "CASH") {
    lines->addWidget(_row(QStringLiteral("Tendered"), moneyOf("amountTendered")));
    lines->addWidget(_row(QStringLiteral("Change"), moneyOf("changeDue")));
  }
  // A split payment: one line per part, then the change its cash gave.
  if (const Json* parts = member(receipt_, "payments"); parts != nullptr && parts->is_array()) {
    bool cash = false;
    for (const Json& part : *parts) {
      if (!part.is_object()) continue;
      const QString partMethod = asText(member(part, "method"));
      QString label = partMethod == QLatin1String("CASH")       ? QStringLiteral("Cash")
                      : partMethod == QLatin1String("CARD")     ? QStringLiteral("Card")
                      : partMethod == QLatin1String("TRANSFER") ? QStringLiteral("Transfer")
                                                                : partMethod;
      if (auto bank = presentText(part, "transferBank"))
        label += QStringLiteral(" (") + *bank + QLatin1Char(')');
      QWidget* row = _row(label, money(amount(part, "amount"), symbol));
      row->setObjectName(QStringLiteral("paymentPart"));
      lines->addWidget(row);
      cash = cash || partMethod == QLatin1String("CASH");
    }
    if (cash && !parts->empty() && asText(method) != QLatin1String("CASH"))
      lines->addWidget(_row(QStringLiteral("Change"), moneyOf("changeDue")));
  }
  if (auto bank = presentText(receipt_, "transferBank");
      bank && asText(method) != QLatin1String("TRANSFER")) {
    lines->addWidget(_row(QStringLiteral("Bank"), *bank));
  }

  lines->addSpacing(6);
  addCentered(faint(QStringLiteral("Cashier: ") + asText(member(receipt_, "cashierName"))));
  // A shift that began before midnight counts on past it: the daily figure would start again.
  const QString since = sinceEarlierDay(presentText(receipt_, "shiftOpenedAt").value_or(QString()),
                                        presentText(receipt_, "createdAt").value_or(QString()));
  if (!since.isEmpty() && !isAbsent(member(receipt_, "shiftSalesTotal"))) {
    auto* label = faint(QStringLiteral("Sales this shift (") + since + QStringLiteral("): ") +
                        moneyOf("shiftSalesTotal"));
    label->setObjectName(QStringLiteral("salesSoFar"));
    addCentered(label);
  } else if (const Json* daily = member(receipt_, "cashierDailyTotal"); !isAbsent(daily)) {
    auto* label = faint(QStringLiteral("Sales today: ") + moneyOf("cashierDailyTotal"));
    label->setObjectName(QStringLiteral("salesSoFar"));
    addCentered(label);
  }
  if (auto device = presentText(receipt_, "deviceId")) {
    addCentered(faint(QStringLiteral("Device: ") + *device));
  }
  if (auto policy = presentText(receipt_, "returnPolicy")) {
    auto* label = faint(*policy);
    label->setObjectName(QStringLiteral("returnPolicy"));
    addCentered(label);
  }
  addCentered(faint(QStringLiteral("Powered by Orvanta"), 10));

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("receiptScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  scroll->setMaximumHeight(420);
  scroll->setMinimumHeight(qMin(420, body->sizeHint().height()));
  root->addWidget(scroll);

  newSaleButton_ = new QPushButton;
  newSaleButton_->setObjectName(QStringLiteral("newSaleButton"));
  newSaleButton_->setProperty("role", QStringLiteral("primary"));
  newSaleButton_->setMinimumHeight(40);
  connect(newSaleButton_, &QPushButton::clicked, this, &QDialog::accept);
  root->addWidget(newSaleButton_);
  updateButton();

  entrance_ = new QVariantAnimation(this);
  entrance_->setDuration(420);
  entrance_->setStartValue(0.0);
  entrance_->setEndValue(1.0);
  entrance_->setEasingCurve(QEasingCurve::OutElastic);
  connect(entrance_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { badge_->setScale(value.toDouble()); });
}

SaleSuccessDialog::~SaleSuccessDialog() {
  stopTimers();
}

void SaleSuccessDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  countdown_ = 5;
  updateButton();
  entrance_->start();
  if (parentWidget() != nullptr) {
    barrier_ = new ClickBarrier(parentWidget()->window(), [this] { reject(); });
  }
  if (heldOpen_) return;
  auto source = timerSourceSlot() ? timerSourceSlot() : TimerSource::system();
  closeTimer_ = source->start(std::chrono::seconds(5), false, [this] {
    if (isVisible()) accept();
  });
  tickTimer_ = source->start(std::chrono::seconds(1), true, [this] { tick(); });
}

void SaleSuccessDialog::tick() {
  if (!isVisible()) return;
  countdown_ = std::clamp(countdown_ - 1, 0, 5);
  updateButton();
}

void SaleSuccessDialog::updateButton() {
  newSaleButton_->setText(heldOpen_ ? QStringLiteral("New sale")
                                    : QStringLiteral("New sale · closes in %1s").arg(countdown_));
}

void SaleSuccessDialog::stopTimers() {
  closeTimer_.reset();
  tickTimer_.reset();
  if (entrance_ != nullptr) entrance_->stop();
  // Possibly called from the barrier's own click: let it go once that event is done.
  if (barrier_) {
    barrier_->hide();
    barrier_->deleteLater();
  }
}

void SaleSuccessDialog::done(int result) {
  stopTimers();
  QDialog::done(result);
}
