#include "screens/catalogue/stock_history_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <tuple>

#include "screens/catalogue/stock_adjust_form.h"
#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;

namespace {

QString dayText(const std::optional<QDate>& day, const QString& none) {
  return day ? day->toString(Qt::ISODate) : none;
}

}  // namespace

StockHistoryDialog::StockHistoryDialog(AppState& state, Product product, QWidget* parent)
    : QDialog(parent), state_(state), product_(std::move(product)) {
  setObjectName(QStringLiteral("stockHistoryDialog"));
  setWindowTitle(QStringLiteral("Stock history"));
  resize(760, 540);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(10);

  auto* title = label(QStringLiteral("Stock history — ") + product_.name, 16, 600);
  title->setObjectName(QStringLiteral("historyTitle"));
  title->setWordWrap(true);
  layout->addWidget(title);
  stock_ = label({}, 13, 500, QStringLiteral("faint"));
  stock_->setObjectName(QStringLiteral("historyStock"));
  layout->addWidget(stock_);

  auto* range = new QHBoxLayout;
  range->setSpacing(8);
  fromButton_ = button({}, QStringLiteral("historyFromButton"));
  toButton_ = button({}, QStringLiteral("historyToButton"));
  clearDates_ = button(QStringLiteral("All dates"), QStringLiteral("historyClearDatesButton"),
                       QStringLiteral("text"));
  auto* adjust = button(QStringLiteral("Adjust stock"), QStringLiteral("historyAdjustButton"));
  range->addWidget(fromButton_);
  range->addWidget(toButton_);
  range->addWidget(clearDates_);
  range->addStretch(1);
  range->addWidget(adjust);
  layout->addLayout(range);
  connect(fromButton_, &QPushButton::clicked, this, [this] { _pickDate(true); });
  connect(toButton_, &QPushButton::clicked, this, [this] { _pickDate(false); });
  connect(clearDates_, &QPushButton::clicked, this, [this] {
    from_.reset();
    to_.reset();
    _load();
  });
  connect(adjust, &QPushButton::clicked, this, [this] { _adjust(); });

  errorBanner_ = new ErrorBanner;
  layout->addWidget(errorBanner_);

  auto* heads = new QHBoxLayout;
  heads->setSpacing(12);
  for (const auto& [text, width, stretch] : {std::tuple{QStringLiteral("When"), 120, 0},
                                             {QStringLiteral("Kind"), 90, 0},
                                             {QStringLiteral("Reason · by"), 0, 1},
                                             {QStringLiteral("Quantity"), 70, 0},
                                             {QStringLiteral("Stock after"), 70, 0}}) {
    auto* head = label(text, 12, 600, QStringLiteral("faint"));
    if (width > 0) head->setMinimumWidth(width);
    if (stretch == 0 && width == 70) head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heads->addWidget(head, stretch);
  }
  // The list's scroll bar room, so the heads stay over their columns.
  heads->addSpacing(8);
  layout->addLayout(heads);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 8, 0);
  listLayout->setSpacing(0);
  empty_ =
      label(QStringLiteral("No stock movements in these dates."), 13, 400, QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("historyEmpty"));
  listLayout->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  listLayout->addLayout(rows_);
  listLayout->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = button(QStringLiteral("Close"), QStringLiteral("historyCloseButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  _redraw();
  _load();
}

QCoro::Task<> StockHistoryDialog::_load() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<StockHistoryDialog> self(this);
  const int generation = ++generation_;
  const QString from = from_ ? from_->toString(Qt::ISODate) : QString();
  const QString to = to_ ? to_->toString(Qt::ISODate) : QString();
  std::optional<StockHistory> history;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->stockMovements(product_.id, from, to);
    history = StockHistory::fromJson(answer);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  // A newer load (other dates) answers for the screen.
  if (!self || generation != self->generation_) co_return;
  error_ = failure;
  if (history) history_ = std::move(history);
  _redraw();
}

QCoro::Task<> StockHistoryDialog::_pickDate(bool fromEnd) {
  QPointer<StockHistoryDialog> self(this);
  const QDate initial = (fromEnd ? from_ : to_).value_or(QDate::currentDate());
  QCoro::Task<std::optional<QDate>> asking =
      dialogs::pickDate(this, initial, QDate(2020, 1, 1), QDate::currentDate().addDays(1));
  const std::optional<QDate> picked = co_await std::move(asking);
  if (!self || !picked) co_return;
  (fromEnd ? from_ : to_) = *picked;
  _redraw();
  co_await _load();
}

QCoro::Task<> StockHistoryDialog::_adjust() {
  QPointer<StockHistoryDialog> self(this);
  Product product = product_;
  if (history_) product.stockQty = history_->stockQty;
  QCoro::Task<bool> asking = stock_adjust::adjust(this, state_, std::move(product));
  const bool done = co_await std::move(asking);
  if (!self || !done) co_return;
  adjusted_ = true;
  co_await _load();
}

void StockHistoryDialog::_redraw() {
  stock_->setText(history_ ? QStringLiteral("In stock now: ") + quantityText(history_->stockQty)
                           : QStringLiteral("Loading…"));
  fromButton_->setText(QStringLiteral("From: ") + dayText(from_, QStringLiteral("first")));
  toButton_->setText(QStringLiteral("To: ") + dayText(to_, QStringLiteral("today")));
  clearDates_->setVisible(from_ || to_);
  errorBanner_->setMessage(error_);
  clearLayout(rows_);
  const bool none = history_ && history_->movements.isEmpty();
  empty_->setVisible(none);
  if (!history_) return;
  for (qsizetype i = 0; i < history_->movements.size(); ++i) {
    if (i > 0) rows_->addWidget(catalogue::divider());
    rows_->addWidget(_row(history_->movements.at(i)));
  }
}

QWidget* StockHistoryDialog::_row(const StockMovement& movement) const {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("movementRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(12);
  auto* time = label(localTimeText(movement.createdAt), 13, 400, QStringLiteral("faint"));
  time->setObjectName(QStringLiteral("movementTime"));
  time->setMinimumWidth(120);
  layout->addWidget(time);
  auto* kind = label(stockKindLabel(movement.kind), 13, 600);
  kind->setObjectName(QStringLiteral("movementKind"));
  kind->setMinimumWidth(90);
  layout->addWidget(kind);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* reason = catalogue::elidedLabel(movement.reason.value_or(QString()), 13);
  reason->setObjectName(QStringLiteral("movementReason"));
  reason->setToolTip(movement.reason.value_or(QString()));
  texts->addWidget(reason);
  auto* who = catalogue::elidedLabel(movement.userName.value_or(QString()), 12, 400,
                                     QStringLiteral("faint"));
  who->setObjectName(QStringLiteral("movementWho"));
  texts->addWidget(who);
  layout->addLayout(texts, 1);
  auto* quantity = label(signedQuantityText(movement.quantity), 14, 600,
                         movement.quantity < 0 ? QStringLiteral("danger") : QString());
  quantity->setObjectName(QStringLiteral("movementQty"));
  quantity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  quantity->setMinimumWidth(70);
  layout->addWidget(quantity);
  auto* balance = label(quantityText(movement.stockAfter), 14, 400);
  balance->setObjectName(QStringLiteral("movementBalance"));
  balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  balance->setMinimumWidth(70);
  balance->setToolTip(QStringLiteral("Stock after"));
  layout->addWidget(balance);
  return row;
}
