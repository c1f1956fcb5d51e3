#include "screens/selling/shift_panel.h"

#include <orvanta/receipt_escpos.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <stdexcept>

#include "api/api_client.h"
#include "screens/common/dialogs.h"
#include "screens/common/form_until_accepted.h"
#include "screens/common/pricing.h"
#include "screens/common/wait_until_closed.h"
#include "screens/selling/receipt_printing.h"
#include "screens/selling/shift_dialogs.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using Json = nlohmann::json;

namespace {

// A typed amount for the backend: blank is left out (the backend names what is missing), text
// that is no number is refused here.
std::optional<QString> putAmount(Json& body, const char* key, const QString& typed,
                                 const QString& label) {
  if (typed.trimmed().isEmpty()) return std::nullopt;
  const auto number = catalogue::readNumber(typed);
  if (!number) return label + QStringLiteral(" must be a number.");
  body[key] = *number;
  return std::nullopt;
}

Json shiftOf(const Json& answer) {
  const auto it = answer.find("shift");
  return it != answer.end() && it->is_object() ? *it : Json();
}

// The shifts each sign-in (its session token) has been asked about, so that moving between
// screens does not ask again.
QSet<QString>& askedAboutShifts() {
  static QSet<QString> asked;
  return asked;
}

QString textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

// A refusal of the form being submitted, thrown so that the form comes back showing it.
void throwIfRefused(const std::optional<QString>& refusal) {
  if (refusal) throw std::runtime_error(refusal->toStdString());
}

}  // namespace

ShiftPanel::ShiftPanel(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("shiftPanel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("shiftStatus"));
  status_->setProperty("tone", QStringLiteral("faint"));
  row->addWidget(status_);
  open_ = new QPushButton(QStringLiteral("Open shift"));
  open_->setObjectName(QStringLiteral("openShiftButton"));
  connect(open_, &QPushButton::clicked, this, [this] { _openShift(); });
  row->addWidget(open_);
  movement_ = new QPushButton(QStringLiteral("Cash in/out"));
  movement_->setObjectName(QStringLiteral("cashMovementButton"));
  connect(movement_, &QPushButton::clicked, this, [this] { _cashMovement(); });
  row->addWidget(movement_);
  close_ = new QPushButton(QStringLiteral("Close shift"));
  close_->setObjectName(QStringLiteral("closeShiftButton"));
  connect(close_, &QPushButton::clicked, this, [this] { _closeShift(); });
  row->addWidget(close_);
  // The scanner types into whatever has the focus: the header's buttons never take it from the
  // sell screen's fields.
  for (QPushButton* button : {open_, movement_, close_}) button->setFocusPolicy(Qt::NoFocus);
  _redraw();
  _load();
}

QString ShiftPanel::_symbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

void ShiftPanel::_redraw() {
  const bool open = shift_.is_object();
  // The opening time goes in the tooltip: beside the two buttons, the longer text would wrap
  // the page's subtitle on a 1024-wide screen and cost the cart a line.
  if (!loaded_) {
    status_->setText(QString());
    status_->setToolTip(QString());
  } else if (open) {
    status_->setText(QStringLiteral("Shift open"));
    status_->setToolTip(QStringLiteral("Open since ") +
                        localTimeText(QString::fromStdString(shift_.value("openedAt", ""))));
  } else {
    status_->setText(QStringLiteral("No shift open"));
    status_->setToolTip(QString());
  }
  open_->setVisible(loaded_ && !open);
  movement_->setVisible(open);
  close_->setVisible(open);
  for (QPushButton* button : {open_, movement_, close_}) button->setEnabled(!busy_);
}

QCoro::Task<> ShiftPanel::_load() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ShiftPanel> self(this);
  Json answer;
  try {
    answer = co_await api->currentShift();
  } catch (const std::exception&) {
    co_return;  // the buttons stay as they were; the next action tries again
  }
  if (!self) co_return;
  shift_ = shiftOf(answer);
  loaded_ = true;
  _redraw();
  if (shift_.is_object()) {
    co_await _offerHandOver();
    if (!self) co_return;
  }
  if (!shift_.is_object() && state_.settings() && state_.settings()->requireOpenShift)
    co_await _openShift();
}

QCoro::Task<> ShiftPanel::_offerHandOver() {
  ApiClient* api = state_.api();
  const std::optional<AppUser>& user = state_.user();
  if (!api || !user || !shift_.is_object() || textOf(shift_, "openedById") == user->id) co_return;
  const QString asked = api->token().value_or(QString()) + QLatin1Char('/') + textOf(shift_, "id");
  if (askedAboutShifts().contains(asked)) co_return;
  askedAboutShifts().insert(asked);
  QPointer<ShiftPanel> self(this);
  const QString opener = textOf(shift_, "openedByName");
  dialogs::Question question{
      QStringLiteral("%1's shift is open").arg(opener),
      QStringLiteral("%1's shift has been open on this till since %2. Continue it, or count the "
                     "drawer and close it first?")
          .arg(opener, localTimeText(textOf(shift_, "openedAt"))),
      QStringLiteral("Close it first"), QStringLiteral("Continue it"), false};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool closeFirst = co_await std::move(asking);
  if (!self || !closeFirst) co_return;
  co_await _closeShift();
}

QCoro::Task<> ShiftPanel::_openShift() {
  ApiClient* api = state_.api();
  if (!api || busy_) co_return;
  busy_ = true;
  _redraw();
  QPointer<ShiftPanel> self(this);
  const bool required = state_.settings() && state_.settings()->requireOpenShift;
  QString typed;
  auto asking = formUntilAccepted<Json>(
      this,
      [&](const QString& error) {
        return makeShiftForm(
            this, QStringLiteral("Open shift"),
            required ? QStringLiteral("Count the cash in the drawer before the first sale.")
                     : QStringLiteral("Count the cash in the drawer to start the shift."),
            {{QStringLiteral("Opening float"), QStringLiteral("openingFloatField"), typed, {}}},
            QStringLiteral("Open shift"), error);
      },
      [&](const QDialog& form) -> QCoro::Task<Json> {
        typed = shiftFormValue(&form, QStringLiteral("openingFloatField"));
        Json body = Json::object();
        throwIfRefused(putAmount(body, "openingFloat", typed, QStringLiteral("Opening float")));
        co_return co_await api->openShift(std::move(body));
      });
  const std::optional<Json> answer = co_await std::move(asking);
  if (!self) co_return;
  if (answer) {
    shift_ = shiftOf(*answer);
    showNotice(this, QStringLiteral("Shift opened."));
  }
  busy_ = false;
  _redraw();
}

QCoro::Task<> ShiftPanel::_cashMovement() {
  ApiClient* api = state_.api();
  if (!api || busy_ || !shift_.is_object()) co_return;
  busy_ = true;
  _redraw();
  QPointer<ShiftPanel> self(this);
  const QString id = QString::fromStdString(shift_.value("id", ""));
  QString type = QStringLiteral("IN");
  QString amount;
  QString reason;
  double recorded = 0;
  auto asking = formUntilAccepted<Json>(
      this,
      [&](const QString& error) {
        return makeShiftForm(
            this, QStringLiteral("Cash in or out"),
            QStringLiteral("Cash put into or taken out of the drawer outside a sale."),
            {{QStringLiteral("Type"),
              QStringLiteral("movementTypeBox"),
              type,
              {{QStringLiteral("Cash in"), QStringLiteral("IN")},
               {QStringLiteral("Cash out"), QStringLiteral("OUT")}}},
             {QStringLiteral("Amount"), QStringLiteral("movementAmountField"), amount, {}},
             {QStringLiteral("Reason"), QStringLiteral("movementReasonField"), reason, {}}},
            QStringLiteral("Record"), error);
      },
      [&](const QDialog& form) -> QCoro::Task<Json> {
        type = shiftFormValue(&form, QStringLiteral("movementTypeBox"));
        amount = shiftFormValue(&form, QStringLiteral("movementAmountField"));
        reason = shiftFormValue(&form, QStringLiteral("movementReasonField"));
        Json body = {{"type", type.toStdString()}, {"reason", reason.trimmed().toStdString()}};
        throwIfRefused(putAmount(body, "amount", amount, QStringLiteral("Amount")));
        if (!body.contains("amount")) throw std::runtime_error("Amount must be more than 0.");
        recorded = body["amount"].get<double>();
        co_return co_await api->recordCashMovement(id, std::move(body));
      });
  const std::optional<Json> answer = co_await std::move(asking);
  if (!self) co_return;
  if (answer) {
    shift_ = shiftOf(*answer);
    showNotice(this, (type == QLatin1String("IN") ? QStringLiteral("Cash in recorded: ")
                                                  : QStringLiteral("Cash out recorded: ")) +
                         money(recorded, _symbol()));
  }
  busy_ = false;
  _redraw();
}

QCoro::Task<> ShiftPanel::_closeShift() {
  ApiClient* api = state_.api();
  if (!api || busy_ || !shift_.is_object()) co_return;
  busy_ = true;
  _redraw();
  QPointer<ShiftPanel> self(this);
  // A blind count: the expected cash is shown only with the report, after the count is in, so
  // that the count is what the drawer holds and not what it should.
  const QString id = QString::fromStdString(shift_.value("id", ""));
  QString counted;
  auto asking = formUntilAccepted<Json>(
      this,
      [&](const QString& error) {
        return makeShiftForm(
            this, QStringLiteral("Close shift"),
            QStringLiteral("Count the cash in the drawer and enter what you count. The expected "
                           "cash and any over or short follow."),
            {{QStringLiteral("Counted cash"), QStringLiteral("countedCashField"), counted, {}}},
            QStringLiteral("Close shift"), error);
      },
      [&](const QDialog& form) -> QCoro::Task<Json> {
        counted = shiftFormValue(&form, QStringLiteral("countedCashField"));
        Json body = Json::object();
        throwIfRefused(putAmount(body, "countedCash", counted, QStringLiteral("Counted cash")));
        co_return co_await api->closeShift(id, std::move(body));
      });
  const std::optional<Json> answer = co_await std::move(asking);
  if (!self) co_return;
  const Json closed = answer ? shiftOf(*answer) : Json();
  if (closed.is_object()) {
    shift_ = Json();
    _redraw();
    // A report the builder cannot read is shown but not printed.
    printOnDefaultPrinter(
        api, [closed, name = receiptHeading(state_.settings()).toStdString(),
              symbol = _symbol().toStdString()](const orvanta::ReceiptLayout& layout) {
          return orvanta::buildShiftReportEscPos(closed, name, symbol, layout.columns);
        });
    QPointer<QDialog> report = makeShiftReportDialog(this, closed, _symbol());
    co_await waitUntilClosed(report);
    if (!self) co_return;
    if (report) report->deleteLater();
  }
  busy_ = false;
  _redraw();
}
