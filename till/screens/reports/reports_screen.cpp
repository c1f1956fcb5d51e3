#include "screens/reports/reports_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "api/failure_text.h"
#include "models/json_read.h"
#include "screens/common/dialogs.h"
#include "screens/common/report_parts.h"
#include "screens/common/wait_until_closed.h"
#include "screens/selling/receipt_printing.h"
#include "screens/selling/return_dialog.h"
#include "state/app_state.h"
#include "widgets/danger_text.h"
#include "widgets/ui.h"

using report_parts::textLabel;

ZReport ZReport::fromJson(const nlohmann::json& json) {
  const RecordReader read("ZReport", json);
  ZReport report;
  report.date = read.text("date", QString());
  report.grossTotal = read.number("grossTotal", 0);
  if (const auto totals = read.nested("totals")) {
    report.cash = totals->number("CASH", 0);
    report.cardAndTransfer = totals->number("CARD", 0) + totals->number("TRANSFER", 0);
  }
  report.transactionCount = QString::number(read.wholeNumber("transactionCount", 0));
  report.voidCount = QString::number(read.wholeNumber("voidCount", 0));
  report.refundCount = QString::number(read.wholeNumber("refundCount", 0));
  report.refundTotal = read.number("refundTotal", 0);
  report.netTotal = read.number("netTotal", report.grossTotal - report.refundTotal);
  report.bookingCount = QString::number(read.wholeNumber("bookingCount", 0));
  report.bookingTotal = read.number("bookingTotal", 0);
  return report;
}

namespace {

// A small stat card that keeps its width 1.6 times its height. The height follows the width the
// grid hands out (the grid's columns share the width evenly, so this cannot oscillate); a
// height-for-width size policy is not honoured inside the scrolling page.
class StatCard : public SectionCard {
 public:
  StatCard() : SectionCard(16) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    SectionCard::resizeEvent(event);
    const int height = qMax(minimumSizeHint().height(), qRound(width() / 1.6));
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
  }
};

QLabel* addStatCard(QGridLayout* grid, int row, int column, const QString& label,
                    const QString& name, QLabel** caption = nullptr) {
  auto* card = new StatCard;
  QLabel* shownLabel = textLabel(label, 12, 400, QStringLiteral("faint"));
  if (caption != nullptr) *caption = shownLabel;
  card->bodyLayout()->addWidget(shownLabel);
  auto* value = textLabel({}, 18, 600);
  value->setObjectName(name);
  card->bodyLayout()->addWidget(value);
  card->bodyLayout()->addStretch(1);
  grid->addWidget(card, row, column);
  return value;
}

// A plain text button in the `danger` colour, following theme changes.
QPushButton* dangerTextButton(const QString& text) {
  auto* button = new QPushButton(text);
  setStyleRole(button, QStringLiteral("text"));
  paintDangerText(button);
  return button;
}

}  // namespace

ReportsScreen::ReportsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("reportsScreen"));
  QVBoxLayout* page = scrollingPage(this);

  page->addWidget(new PageHeader(
      QStringLiteral("Reports"),
      QStringLiteral("Reconciliation and recent sales — tap a sale to see the full breakdown.")));

  // The z-report is of one day: today unless another is picked, so that after midnight the day
  // just ended can still be closed.
  auto* dayRow = new QHBoxLayout;
  dayRow->setSpacing(10);
  dayRow->addWidget(textLabel(QStringLiteral("Z-report for"), 13, 500));
  zDayButton_ = new QPushButton;
  zDayButton_->setObjectName(QStringLiteral("zReportDayButton"));
  zTodayButton_ = new QPushButton(QStringLiteral("Today"));
  zTodayButton_->setObjectName(QStringLiteral("zReportTodayButton"));
  setStyleRole(zTodayButton_, QStringLiteral("link"));
  dayRow->addWidget(zDayButton_);
  dayRow->addWidget(zTodayButton_);
  dayRow->addStretch(1);
  page->addLayout(dayRow);
  connect(zDayButton_, &QPushButton::clicked, this, [this] { _pickZReportDay(); });
  connect(zTodayButton_, &QPushButton::clicked, this, [this] { _zReportToday(); });

  cards_ = new QWidget;
  cards_->setObjectName(QStringLiteral("zReportCards"));
  auto* grid = new QGridLayout(cards_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(12);
  gross_ = addStatCard(grid, 0, 0, QStringLiteral("Today's gross sales"),
                       QStringLiteral("grossValue"), &grossLabel_);
  grossLabel_->setObjectName(QStringLiteral("grossLabel"));
  cash_ = addStatCard(grid, 0, 1, QStringLiteral("Cash"), QStringLiteral("cashValue"));
  cardTransfer_ = addStatCard(grid, 0, 2, QStringLiteral("Card + transfer"),
                              QStringLiteral("cardTransferValue"));
  counts_ = addStatCard(grid, 0, 3, QStringLiteral("Transactions / voids"),
                        QStringLiteral("countsValue"));
  refunds_ = addStatCard(grid, 1, 0, QStringLiteral("Refunds"), QStringLiteral("refundsValue"));
  net_ = addStatCard(grid, 1, 1, QStringLiteral("Net takings"), QStringLiteral("netValue"));
  bookings_ =
      addStatCard(grid, 1, 2, QStringLiteral("Room payments"), QStringLiteral("bookingsValue"));
  bookingsCard_ = bookings_->parentWidget();
  for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);
  page->addWidget(cards_);

  auto* filter = new SectionCard(20);
  auto* filterRow = new QHBoxLayout;
  filterRow->setSpacing(10);
  filterRow->addWidget(textLabel(QStringLiteral("Filter by date"), 13, 500));
  fromButton_ = new QPushButton;
  fromButton_->setObjectName(QStringLiteral("fromButton"));
  toButton_ = new QPushButton;
  toButton_->setObjectName(QStringLiteral("toButton"));
  clearButton_ = new QPushButton(QStringLiteral("Clear"));
  clearButton_->setObjectName(QStringLiteral("clearButton"));
  setStyleRole(clearButton_, QStringLiteral("link"));
  filterRow->addWidget(fromButton_);
  filterRow->addWidget(toButton_);
  filterRow->addWidget(clearButton_);
  filterRow->addStretch(1);
  filter->bodyLayout()->addLayout(filterRow);
  page->addWidget(filter);
  connect(fromButton_, &QPushButton::clicked, this, [this] { _pickDate(true); });
  connect(toButton_, &QPushButton::clicked, this, [this] { _pickDate(false); });
  connect(clearButton_, &QPushButton::clicked, this, [this] { _clearDates(); });

  auto* list = new SectionCard(20);
  salesHeading_ = textLabel({}, 15, 600);
  salesHeading_->setObjectName(QStringLiteral("salesHeading"));
  list->bodyLayout()->addWidget(salesHeading_);
  noSales_ = textLabel(QStringLiteral("No sales in this range."), 13, 400, QStringLiteral("faint"));
  noSales_->setObjectName(QStringLiteral("noSales"));
  list->bodyLayout()->addWidget(noSales_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->bodyLayout()->addLayout(rows_);
  page->addWidget(list);
  page->addStretch(1);

  _redraw();
  _load();
}

QString ReportsScreen::_iso(const QDate& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString ReportsScreen::currency() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

bool ReportsScreen::mayVoid() const {
  return !state_.user() || state_.user()->role != QStringLiteral("FRONT_DESK");
}

QList<QWidget*> ReportsScreen::saleRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QStringLiteral("saleRow"))
      rows.append(row);
  return rows;
}

QCoro::Task<> ReportsScreen::_load() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  // Only the newest load may fill the screen: an older answer arriving late would show a list
  // for a range that is no longer selected.
  const int generation = ++loadGeneration_;
  const std::optional<QString> from = from_ ? std::optional(_iso(*from_)) : std::nullopt;
  const std::optional<QString> to = to_ ? std::optional(_iso(*to_)) : std::nullopt;
  const std::optional<QString> day = zDay_ ? std::optional(_iso(*zDay_)) : std::nullopt;
  QPointer<ReportsScreen> self(this);
  ZReport report;
  QList<ReportSale> sales;
  try {
    const ApiClient::Json z = co_await api->zReport(day);
    const ApiClient::Json answer = co_await api->listSales(from, to);
    report = ZReport::fromJson(z);
    report.today = !day;
    if (answer.contains("sales") && !answer.at("sales").is_null())
      sales = listFromJson<ReportSale>(answer.at("sales"), "Sale");
  } catch (const std::exception&) {
    co_return;  // a failed load keeps what the screen showed
  }
  if (!self || generation != self->loadGeneration_) co_return;
  self->zReport_ = report;
  self->sales_ = sales;
  self->_redraw();
}

QCoro::Task<> ReportsScreen::_pickDate(bool fromEnd) {
  QPointer<ReportsScreen> self(this);
  const QDate initial = (fromEnd ? from_ : to_).value_or(QDate::currentDate());
  QCoro::Task<std::optional<QDate>> asking =
      dialogs::pickDate(this, initial, QDate(2020, 1, 1), QDate::currentDate().addDays(1));
  const std::optional<QDate> picked = co_await std::move(asking);
  if (!self || !picked) co_return;
  (fromEnd ? from_ : to_) = *picked;
  _redraw();
  co_await _load();
}

QCoro::Task<> ReportsScreen::_clearDates() {
  from_.reset();
  to_.reset();
  _redraw();
  co_await _load();
}

QCoro::Task<> ReportsScreen::_pickZReportDay() {
  QPointer<ReportsScreen> self(this);
  const QDate today = QDate::currentDate();
  QCoro::Task<std::optional<QDate>> asking =
      dialogs::pickDate(this, zDay_.value_or(today), QDate(2020, 1, 1), today);
  const std::optional<QDate> picked = co_await std::move(asking);
  if (!self || !picked) co_return;
  zDay_ = *picked;
  if (*picked == today) zDay_.reset();
  _redraw();
  co_await _load();
}

QCoro::Task<> ReportsScreen::_zReportToday() {
  zDay_.reset();
  _redraw();
  co_await _load();
}

QCoro::Task<> ReportsScreen::_voidSale(QString id) {
  QPointer<ReportsScreen> self(this);
  dialogs::TextQuestion question{
      QStringLiteral("Void this sale?"),
      QStringLiteral("Stock will be restored. The reason is kept with the sale and in the "
                     "activity log."),
      QStringLiteral("Reason"), QStringLiteral("Void")};
  QCoro::Task<std::optional<QString>> asking = dialogs::askText(this, std::move(question));
  const std::optional<QString> reason = co_await std::move(asking);
  if (!self || !reason) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  try {
    co_await api->voidSale(id, *reason);
  } catch (const std::exception&) {
    co_return;  // the list stays as it was
  }
  if (!self) co_return;
  co_await self->_load();
}

QCoro::Task<> ReportsScreen::_returnItems(ReportSale sale) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ReportsScreen> self(this);
  // The returns made so far, read fresh (the list may be older than another till's return):
  // what each line has left, and what each line refunded, since the refund rule settles a
  // line's last units to what is left of its share.
  QHash<QString, double> refunded;
  QHash<QString, int> returned;
  double refundedTotal = 0;
  try {
    const ApiClient::Json answer = co_await api->listReturns(sale.id);
    for (const auto& earlier : answer.value("returns", ApiClient::Json::array())) {
      refundedTotal += earlier.value("refundTotal", 0.0);
      for (const auto& line : earlier.value("lines", ApiClient::Json::array())) {
        const QString id = QString::fromStdString(line.value("saleLineId", std::string()));
        refunded[id] += line.value("refundAmount", 0.0);
        returned[id] += line.value("quantity", 0);
      }
    }
  } catch (const std::exception& error) {
    if (self) showNotice(self, QString::fromUtf8(error.what()));
    co_return;
  }
  if (!self) co_return;
  for (ReportSale::Line& line : sale.items) line.returned = returned.value(line.id, 0);
  sale.refundedTotal = refundedTotal;
  if (!sale.mayTakeReturns()) {
    showNotice(this, QStringLiteral("Everything on this sale has been returned."));
    co_await _load();
    co_return;
  }

  QPointer<ReturnDialog> dialog = new ReturnDialog(sale, refunded, currency(), api, this);
  const std::optional<int> result = co_await waitUntilClosed(dialog);
  if (!self || !dialog || result != QDialog::Accepted) {
    if (dialog) dialog->deleteLater();
    co_return;
  }
  const ApiClient::Json receipt = dialog->answer().value("receipt", ApiClient::Json());
  dialog->deleteLater();
  showNotice(this, QStringLiteral("Refund recorded."));
  co_await self->_load();
  if (!self || !receipt.is_object()) co_return;
  // The refund stands whether or not its receipt prints.
  const PrintResult printed = co_await printReceiptOnDefaultPrinter(api, receipt);
  if (self && !printed.printed)
    showNotice(self, QStringLiteral("Refund recorded. Receipt not printed: ") + printed.reason +
                         QLatin1Char('.'));
}

QCoro::Task<> ReportsScreen::_reprint(QString saleId) {
  QPointer<ReportsScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  ApiClient::Json receipt;
  try {
    receipt = (co_await api->saleReceipt(saleId)).value("receipt", ApiClient::Json());
  } catch (const std::exception& error) {
    if (self) showNotice(self, QStringLiteral("Receipt not printed: ") + failureText(error));
    co_return;
  }
  if (!self) co_return;
  const PrintResult printed = co_await printReceiptOnDefaultPrinter(api, receipt, true);
  if (!self) co_return;
  showNotice(this, printed.printed ? QStringLiteral("Receipt reprinted (marked COPY).")
                                   : QStringLiteral("Receipt not printed: ") + printed.reason +
                                         QLatin1Char('.'));
}

void ReportsScreen::_openSale(int index) {
  if (index < 0 || index >= sales_.size()) return;
  auto* dialog = new SaleDetailDialog(sales_.at(index), currency(), mayVoid(), this);
  connect(dialog, &SaleDetailDialog::returnItemsRequested, this,
          [this, sale = sales_.at(index)] { _returnItems(sale); });
  connect(dialog, &SaleDetailDialog::reprintRequested, this,
          [this, id = sales_.at(index).id] { _reprint(id); });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->open();
}

void ReportsScreen::_redraw() {
  zDayButton_->setText(zDay_ ? _iso(*zDay_) : QStringLiteral("Today"));
  zTodayButton_->setVisible(zDay_.has_value());
  cards_->setVisible(zReport_.has_value());
  if (zReport_) {
    const QString symbol = currency();
    // The figures name their day unless they were asked for as today's.
    grossLabel_->setText(zReport_->today || zReport_->date.isEmpty()
                             ? QStringLiteral("Today's gross sales")
                             : QStringLiteral("Gross sales — ") + zReport_->date);
    gross_->setText(money(zReport_->grossTotal, symbol));
    cash_->setText(money(zReport_->cash, symbol));
    cardTransfer_->setText(money(zReport_->cardAndTransfer, symbol));
    counts_->setText(zReport_->transactionCount + QStringLiteral(" / ") + zReport_->voidCount);
    refunds_->setText(zReport_->refundCount + QStringLiteral(" · ") +
                      money(zReport_->refundTotal, symbol));
    net_->setText(money(zReport_->netTotal, symbol));
    bookings_->setText(zReport_->bookingCount + QStringLiteral(" · ") +
                       money(zReport_->bookingTotal, symbol));
    const bool hotel =
        state_.settings() && state_.settings()->businessProfile == QLatin1String("HOTEL");
    bookingsCard_->setVisible(hotel || zReport_->bookingTotal != 0);
  }

  fromButton_->setText(from_ ? _iso(*from_) : QStringLiteral("From"));
  toButton_->setText(to_ ? _iso(*to_) : QStringLiteral("To"));
  clearButton_->setVisible(from_ || to_);

  salesHeading_->setText(QStringLiteral("Sales (%1)").arg(sales_.size()));
  noSales_->setVisible(sales_.isEmpty());
  clearLayout(rows_);
  for (int i = 0; i < sales_.size(); ++i) {
    if (i > 0) rows_->addWidget(report_parts::divider());
    rows_->addWidget(_saleRow(i));
  }
}

QWidget* ReportsScreen::_saleRow(int index) {
  const ReportSale& sale = sales_.at(index);
  auto* row = new ClickableRow;
  row->setObjectName(QStringLiteral("saleRow"));
  row->setProperty("saleId", sale.id);
  row->setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(8);

  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  // The cashier's name gives way to the badges, total and buttons.
  auto* title =
      new ElidedLabel(sale.cashierName + QStringLiteral(" · %1 item(s)").arg(sale.items.size()));
  QFont titleFont = title->font();
  titleFont.setPixelSize(13);
  title->setFont(titleFont);
  title->setObjectName(QStringLiteral("saleTitle"));
  left->addWidget(title);
  auto* when = new QHBoxLayout;
  when->setSpacing(8);
  // The number the customer's receipt shows, to find the sale by.
  if (sale.receiptNumber) {
    auto* number = textLabel(*sale.receiptNumber, 11, 600, QStringLiteral("faint"));
    number->setObjectName(QStringLiteral("saleReceiptNumber"));
    when->addWidget(number);
  }
  auto* whenLabel = textLabel(localTimeText(sale.createdAt), 11, 400, QStringLiteral("faint"));
  whenLabel->setObjectName(QStringLiteral("saleCreatedAt"));
  when->addWidget(whenLabel);
  when->addStretch(1);
  left->addLayout(when);
  layout->addLayout(left, 1);

  auto* method = new AppBadge(sale.paymentMethod, BadgeTone::neutral);
  method->setObjectName(QStringLiteral("paymentBadge"));
  layout->addWidget(method);
  if (sale.isVoided()) {
    auto* voided = new AppBadge(QStringLiteral("Voided"), BadgeTone::danger);
    voided->setObjectName(QStringLiteral("voidedBadge"));
    layout->addWidget(voided);
  }
  if (sale.hasReturns) {
    auto* returned = new AppBadge(QStringLiteral("Returns"), BadgeTone::warning);
    returned->setObjectName(QStringLiteral("returnsBadge"));
    returned->setToolTip(QStringLiteral("Refunded ") + money(sale.refundedTotal, currency()));
    layout->addWidget(returned);
  }
  auto* total = textLabel(money(sale.total, currency()), 13, 500);
  total->setObjectName(QStringLiteral("saleTotal"));
  layout->addWidget(total);
  // A sale with returns can't be voided: its refunds already went out.
  if (!sale.isVoided() && !sale.hasReturns && mayVoid()) {
    auto* voidButton = dangerTextButton(QStringLiteral("Void"));
    voidButton->setObjectName(QStringLiteral("voidButton"));
    connect(voidButton, &QPushButton::clicked, this, [this, id = sale.id] { _voidSale(id); });
    layout->addWidget(voidButton);
  }
  layout->addWidget(makeIconLabel(QStringLiteral("chevron_right"), 20, QStringLiteral("faint")));

  connect(row, &ClickableRow::clicked, this, [this, index] { _openSale(index); });
  return row;
}
