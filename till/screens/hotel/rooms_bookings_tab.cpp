// The Bookings tab of RoomsScreen: the booking form and the booking history with its moves.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <orvanta/numbers.h>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/common/form_until_accepted.h"
#include "screens/common/pricing.h"
#include "screens/hotel/rooms_screen.h"
#include "screens/selling/cart.h"
#include "screens/selling/shift_dialogs.h"
#include "state/app_state.h"
#include "widgets/danger_text.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;

namespace {

nlohmann::json trimmedOrNull(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(trimmed.toStdString());
}

// The first ten characters of a date text: the day of an ISO date-time.
QString dayPart(const QString& text) {
  return text.left(10);
}

// A drop-down under its label, added to `into`.
QComboBox* labelledCombo(QBoxLayout* into, const QString& text, const QString& objectName,
                         QWidget** column = nullptr) {
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* caption = new QLabel(text);
  setStyleRole(caption, QStringLiteral("field"));
  layout->addWidget(caption);
  auto* combo = new QComboBox;
  combo->setObjectName(objectName);
  combo->setAccessibleName(text);
  layout->addWidget(combo);
  into->addWidget(holder, 1);
  if (column) *column = holder;
  return combo;
}

}  // namespace

QWidget* RoomsScreen::_buildBookingsTab() {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  newBookingButton_ = button(QStringLiteral("New booking"), QStringLiteral("newBookingButton"),
                             QStringLiteral("primary"));
  connect(newBookingButton_, &QPushButton::clicked, this,
          [this] { _openBookingForm(BookingForm{}); });
  top->addWidget(newBookingButton_);
  layout->addLayout(top);

  auto* card = new SectionCard(20);
  card->setObjectName(QStringLiteral("bookingForm"));
  bookingFormCard_ = card;
  QVBoxLayout* body = card->bodyLayout();
  body->setSpacing(12);
  body->addWidget(label(QStringLiteral("New booking"), 16, 600));

  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  roomCombo_ = labelledCombo(first, QStringLiteral("Room"), QStringLiteral("roomCombo"));
  guestName_ = labelledField(first, QStringLiteral("Guest name"), QStringLiteral("guestNameField"));
  guestPhone_ = labelledField(first, QStringLiteral("Guest phone (optional)"),
                              QStringLiteral("guestPhoneField"));
  body->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  checkIn_ = labelledField(second, QStringLiteral("Check-in (YYYY-MM-DD)"),
                           QStringLiteral("checkInField"));
  checkOut_ = labelledField(second, QStringLiteral("Check-out (YYYY-MM-DD)"),
                            QStringLiteral("checkOutField"));
  totalAmount_ = labelledField(second, QStringLiteral("Total amount"),
                               QStringLiteral("totalAmountField"), true);
  body->addLayout(second);

  auto* third = new QHBoxLayout;
  third->setSpacing(12);
  paymentMethod_ = labelledCombo(third, QStringLiteral("Payment method (optional)"),
                                 QStringLiteral("paymentMethodCombo"));
  paymentMethod_->addItem(QStringLiteral("Not paid yet"), QString());
  paymentMethod_->addItem(QStringLiteral("Cash"), QStringLiteral("CASH"));
  paymentMethod_->addItem(QStringLiteral("Card"), QStringLiteral("CARD"));
  paymentMethod_->addItem(QStringLiteral("Transfer"), QStringLiteral("TRANSFER"));
  paymentMethod_->addItem(QStringLiteral("Split"), QStringLiteral("SPLIT"));
  bank_ = labelledCombo(third, QStringLiteral("Bank"), QStringLiteral("bankCombo"), &bankRow_);
  bankRow_->setObjectName(QStringLiteral("bankRow"));
  bank_->addItems(transferBanks());
  bankNameRow_ = new QWidget;
  bankNameRow_->setObjectName(QStringLiteral("bankNameRow"));
  auto* bankNameLayout = new QVBoxLayout(bankNameRow_);
  bankNameLayout->setContentsMargins(0, 0, 0, 0);
  bankName_ =
      labelledField(bankNameLayout, QStringLiteral("Bank name"), QStringLiteral("bankNameField"));
  third->addWidget(bankNameRow_, 1);
  body->addLayout(third);

  bookingNotes_ = labelledField(body, QStringLiteral("Notes (optional)"),
                                QStringLiteral("bookingNotesField"), false, 0);
  bookingError_ = new ErrorBanner;
  bookingError_->setObjectName(QStringLiteral("bookingErrorBanner"));
  body->addWidget(bookingError_);
  const catalogue::FormActions actions = catalogue::addFormActions(
      body, QStringLiteral("Save booking"), QStringLiteral("saveBookingButton"),
      QStringLiteral("cancelBookingFormButton"));
  saveBookingButton_ = actions.save;
  QPushButton* cancel = actions.cancel;
  layout->addWidget(card);

  catalogue::bindText(this, guestName_, bookingForm_, &BookingForm::guestName);
  catalogue::bindText(this, guestPhone_, bookingForm_, &BookingForm::guestPhone);
  catalogue::bindText(this, checkIn_, bookingForm_, &BookingForm::checkIn);
  catalogue::bindText(this, checkOut_, bookingForm_, &BookingForm::checkOut);
  catalogue::bindText(this, totalAmount_, bookingForm_, &BookingForm::totalAmount);
  catalogue::bindText(this, bookingNotes_, bookingForm_, &BookingForm::notes);
  connect(roomCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!bookingForm_ || index < 0 || index >= rooms_.size()) return;
    bookingForm_->roomId = rooms_.at(index).id;
    _fillTotalFromRate();
  });
  // Typed dates (not those a new form is opened with) fill the total; it stays editable.
  for (QLineEdit* date : {checkIn_, checkOut_})
    connect(date, &QLineEdit::textEdited, this, [this] { _fillTotalFromRate(); });
  connect(paymentMethod_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!bookingForm_ || index < 0) return;
    const QString value = paymentMethod_->itemData(index).toString();
    bookingForm_->paymentMethod = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    _redraw();
  });
  connect(bank_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!bookingForm_ || index < 0) return;
    bookingForm_->transferBank = bank_->itemText(index);
    _redraw();
  });
  connect(saveBookingButton_, &QPushButton::clicked, this, [this] { _saveBooking(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    bookingForm_.reset();
    ++bookingFormGeneration_;
    _redraw();
  });

  auto* history = new SectionCard(20);
  history->setObjectName(QStringLiteral("bookingHistory"));
  historyHeading_ = label(QString(), 16, 600);
  historyHeading_->setObjectName(QStringLiteral("historyHeading"));
  history->bodyLayout()->addWidget(historyHeading_);
  noBookings_ = label(QStringLiteral("No bookings yet."), 13, 400, QStringLiteral("faint"));
  noBookings_->setObjectName(QStringLiteral("noBookings"));
  history->bodyLayout()->addWidget(noBookings_);
  historyRows_ = new QVBoxLayout;
  historyRows_->setSpacing(0);
  history->bodyLayout()->addLayout(historyRows_);
  layout->addWidget(history);
  return tab;
}

void RoomsScreen::_openBookingForm(BookingForm form) {
  bookingForm_ = std::move(form);
  error_.clear();
  ++bookingFormGeneration_;
  const std::pair<QLineEdit*, QString> fields[] = {
      {guestName_, bookingForm_->guestName},     {guestPhone_, bookingForm_->guestPhone},
      {checkIn_, bookingForm_->checkIn},         {checkOut_, bookingForm_->checkOut},
      {totalAmount_, bookingForm_->totalAmount}, {bankName_, QString()},
      {bookingNotes_, bookingForm_->notes}};
  for (const auto& [field, text] : fields) {
    const QSignalBlocker blocker(field);
    field->setText(text);
  }
  _redraw();
  guestName_->setFocus();
}

void RoomsScreen::_fillTotalFromRate() {
  if (!bookingForm_) return;
  // Read from the fields: this runs while a field's edit is still reaching the form.
  const QDate in = QDate::fromString(checkIn_->text().trimmed(), Qt::ISODate);
  const QDate out = QDate::fromString(checkOut_->text().trimmed(), Qt::ISODate);
  const qint64 nights = in.isValid() && out.isValid() ? in.daysTo(out) : 0;
  const auto room = std::find_if(rooms_.cbegin(), rooms_.cend(),
                                 [this](const Room& r) { return r.id == bookingForm_->roomId; });
  if (nights <= 0 || room == rooms_.cend()) return;
  const QString total =
      QString::number(orvanta::round2(room->ratePerNight * static_cast<double>(nights)), 'f', 2);
  bookingForm_->totalAmount = total;
  const QSignalBlocker blocker(totalAmount_);
  totalAmount_->setText(total);
}

QList<QWidget*> RoomsScreen::reservationRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < historyRows_->count(); ++i)
    if (QWidget* row = historyRows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("reservationRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

QCoro::Task<> RoomsScreen::_refreshReservations() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<RoomsScreen> self(this);
  QList<Reservation> reservations;
  try {
    const ApiClient::Json answer = co_await api->listReservations();
    reservations = listFromJson<Reservation>(answer.at("reservations"), "Reservation");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->reservations_ = reservations;
  self->_redraw();
}

QCoro::Task<> RoomsScreen::_refreshAfterBookingChange() {
  QPointer<RoomsScreen> self(this);
  co_await _refreshReservations();
  if (!self) co_return;
  co_await self->_refreshRooms();
}

namespace {

nlohmann::json bookingBody(const RoomsScreen::BookingForm& form, const QString& typedBankName) {
  // "Other" stands for the bank typed beside it.
  QString bank = form.transferBank.value_or(QString());
  if (bank == kOtherBank) bank = typedBankName.trimmed();
  const bool transfer = form.paymentMethod == QStringLiteral("TRANSFER");
  nlohmann::json body = nlohmann::json::object();
  body["roomId"] = form.roomId.toStdString();
  body["guestName"] = form.guestName.trimmed().toStdString();
  body["guestPhone"] = trimmedOrNull(form.guestPhone);
  body["checkIn"] = form.checkIn.trimmed().toStdString();
  body["checkOut"] = form.checkOut.trimmed().toStdString();
  body["totalAmount"] = readAmount(form.totalAmount);
  body["paymentMethod"] = form.paymentMethod ? nlohmann::json(form.paymentMethod->toStdString())
                                             : nlohmann::json(nullptr);
  if (transfer && !bank.isEmpty()) body["transferBank"] = bank.toStdString();
  body["notes"] = trimmedOrNull(form.notes);
  return body;
}

}  // namespace

QCoro::Task<> RoomsScreen::_saveBooking() {
  error_.clear();
  if (!bookingForm_) co_return;
  if (bookingForm_->roomId.isEmpty())
    error_ = QStringLiteral("Pick a room.");
  else if (bookingForm_->guestName.trimmed().isEmpty())
    error_ = QStringLiteral("Guest name is required.");
  else if (bookingForm_->checkIn.trimmed().isEmpty() || bookingForm_->checkOut.trimmed().isEmpty())
    error_ = QStringLiteral("Check-in and check-out dates are required.");
  if (!error_.isEmpty()) {
    _redraw();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;
  const nlohmann::json body = bookingBody(*bookingForm_, bankName_->text());
  saving_ = true;
  _redraw();
  QPointer<RoomsScreen> self(this);
  const int generation = bookingFormGeneration_;
  std::optional<QString> failure;
  try {
    co_await api->createReservation(body);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  self->saving_ = false;
  if (failure) {
    if (generation == self->bookingFormGeneration_) self->error_ = *failure;
    self->_redraw();
    co_return;
  }
  if (generation == self->bookingFormGeneration_) {
    self->bookingForm_.reset();
    ++self->bookingFormGeneration_;
  }
  self->_redraw();
  co_await self->_refreshAfterBookingChange();
}

QCoro::Task<> RoomsScreen::_checkIn(Reservation reservation) {
  return _moveReservation(std::move(reservation), Move::checkIn);
}

QCoro::Task<> RoomsScreen::_checkOut(Reservation reservation) {
  if (reservation.amountDue <= 0) {
    co_await _moveReservation(std::move(reservation), Move::checkOut);
    co_return;
  }
  // What is still due is taken before the guest leaves; a refusal shows in the form.
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<RoomsScreen> self(this);
  QString amount = QString::number(reservation.amountDue, 'f', 2);
  QString method = QStringLiteral("CASH");
  QString bank;
  QList<QPair<QString, QString>> banks{{QStringLiteral("—"), QString()}};
  for (const QString& name : transferBanks())
    if (name != kOtherBank) banks.append({name, name});
  auto asking = formUntilAccepted<ApiClient::Json>(
      this,
      [&](const QString& error) {
        QDialog* form = makeShiftForm(
            this, QStringLiteral("Take payment"),
            reservation.guestName + QStringLiteral(" · ") + reservation.roomName +
                QStringLiteral(": ") + money(reservation.amountDue, _currency()) +
                QStringLiteral(" is still due."),
            {{QStringLiteral("Amount"), QStringLiteral("paymentAmountField"), amount, {}},
             {QStringLiteral("Method"),
              QStringLiteral("paymentMethodBox"),
              method,
              {{QStringLiteral("Cash"), QStringLiteral("CASH")},
               {QStringLiteral("Card"), QStringLiteral("CARD")},
               {QStringLiteral("Transfer"), QStringLiteral("TRANSFER")}}},
             {QStringLiteral("Bank (transfers)"), QStringLiteral("paymentBankBox"), bank, banks}},
            QStringLiteral("Take payment & check out"), error);
        form->setObjectName(QStringLiteral("checkOutPaymentForm"));
        return form;
      },
      [&](const QDialog& form) -> QCoro::Task<ApiClient::Json> {
        amount = shiftFormValue(&form, QStringLiteral("paymentAmountField"));
        method = shiftFormValue(&form, QStringLiteral("paymentMethodBox"));
        bank = shiftFormValue(&form, QStringLiteral("paymentBankBox"));
        const std::optional<double> typed = catalogue::readNumber(amount);
        if (!typed) throw std::runtime_error("Amount must be a number.");
        ApiClient::Json payment = {{"amount", *typed}, {"method", method.toStdString()}};
        if (method == QLatin1String("TRANSFER") && !bank.isEmpty())
          payment["transferBank"] = bank.toStdString();
        co_return co_await api->checkOutReservation(reservation.id, std::move(payment));
      });
  const std::optional<ApiClient::Json> answer = co_await std::move(asking);
  if (!self || !answer) co_return;
  showNotice(this, QStringLiteral("Payment taken: ") + money(reservation.amountDue, _currency()) +
                       QStringLiteral(" · ") + reservation.guestName +
                       QStringLiteral(" checked out."));
  co_await _refreshAfterBookingChange();
}

QCoro::Task<> RoomsScreen::_cancel(Reservation reservation) {
  QPointer<RoomsScreen> self(this);
  dialogs::Question question{QStringLiteral("Cancel booking?"),
                             QStringLiteral("Cancel %1's booking for %2?")
                                 .arg(reservation.guestName, reservation.roomName),
                             QStringLiteral("Cancel booking"), QStringLiteral("Keep it")};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  co_await _moveReservation(std::move(reservation), Move::cancel);
}

QCoro::Task<> RoomsScreen::_moveReservation(Reservation reservation, Move move) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<RoomsScreen> self(this);
  try {
    switch (move) {
      case Move::checkIn:
        co_await api->checkInReservation(reservation.id);
        break;
      case Move::checkOut:
        co_await api->checkOutReservation(reservation.id);
        break;
      case Move::cancel:
        co_await api->cancelReservation(reservation.id);
        break;
    }
  } catch (const std::exception& error) {
    if (self) showNotice(self, catalogue::failureText(error));
    co_return;
  }
  if (!self) co_return;
  co_await self->_refreshAfterBookingChange();
}

RoomsScreen::StatusBadge RoomsScreen::_reservationStatusBadge(const QString& status) {
  if (status == QLatin1String("CHECKED_IN"))
    return {QStringLiteral("Checked in"), BadgeTone::success};
  if (status == QLatin1String("CHECKED_OUT"))
    return {QStringLiteral("Checked out"), BadgeTone::neutral};
  if (status == QLatin1String("CANCELLED")) return {QStringLiteral("Cancelled"), BadgeTone::danger};
  return {QStringLiteral("Booked"), BadgeTone::warning};
}

void RoomsScreen::_redrawBookings() {
  newBookingButton_->setEnabled(!rooms_.isEmpty());
  bookingFormCard_->setVisible(bookingForm_.has_value());
  bookingError_->setMessage(error_);
  catalogue::setBusyLabel(saveBookingButton_, saving_, QStringLiteral("Save booking"));
  if (bookingForm_) {
    {
      const QSignalBlocker blocker(roomCombo_);
      roomCombo_->clear();
      int chosen = -1;
      for (int i = 0; i < rooms_.size(); ++i) {
        roomCombo_->addItem(rooms_.at(i).name, rooms_.at(i).id);
        if (rooms_.at(i).id == bookingForm_->roomId) chosen = i;
      }
      roomCombo_->setCurrentIndex(chosen);
    }
    {
      const QSignalBlocker blocker(paymentMethod_);
      paymentMethod_->setCurrentIndex(
          std::max(0, paymentMethod_->findData(bookingForm_->paymentMethod.value_or(QString()))));
    }
    {
      const QSignalBlocker blocker(bank_);
      bank_->setCurrentIndex(
          bookingForm_->transferBank ? bank_->findText(*bookingForm_->transferBank) : -1);
    }
    const bool transfer = bookingForm_->paymentMethod == QStringLiteral("TRANSFER");
    bankRow_->setVisible(transfer);
    bankNameRow_->setVisible(transfer && bookingForm_->transferBank == kOtherBank);
  }

  historyHeading_->setText(QStringLiteral("Booking history (%1)").arg(reservations_.size()));
  noBookings_->setVisible(reservations_.isEmpty());
  clearLayout(historyRows_);
  for (int i = 0; i < reservations_.size(); ++i) {
    if (i > 0) historyRows_->addWidget(catalogue::divider());
    QWidget* row = _reservationRow(reservations_.at(i));
    historyRows_->addWidget(row);
    row->show();
  }
}

QWidget* RoomsScreen::_reservationRow(const Reservation& reservation) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("reservationRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title =
      label(reservation.guestName + QStringLiteral(" · ") + reservation.roomName, 14, 600);
  title->setObjectName(QStringLiteral("rowTitle"));
  texts->addWidget(title);
  QString dates =
      dayPart(reservation.checkIn) + QStringLiteral(" → ") + dayPart(reservation.checkOut);
  if (reservation.guestPhone) dates += QStringLiteral(" · ") + *reservation.guestPhone;
  auto* dateLine = label(dates, 12, 400, QStringLiteral("faint"));
  dateLine->setObjectName(QStringLiteral("rowDates"));
  texts->addWidget(dateLine);
  layout->addLayout(texts, 1);

  auto* amount = label(money(reservation.totalAmount, _currency()), 14, 600);
  amount->setObjectName(QStringLiteral("rowAmount"));
  layout->addWidget(amount);
  if (reservation.amountDue > 0 && reservation.status != QLatin1String("CANCELLED")) {
    auto* due = label(money(reservation.amountDue, _currency()) + QStringLiteral(" due"), 12, 500,
                      QStringLiteral("warning"));
    due->setObjectName(QStringLiteral("rowDue"));
    layout->addWidget(due);
  }
  const StatusBadge status = _reservationStatusBadge(reservation.status);
  auto* badge = new AppBadge(status.text, status.tone);
  badge->setObjectName(QStringLiteral("rowStatusBadge"));
  layout->addWidget(badge);

  const auto action = [this, layout](const QString& text, const QString& objectName, auto onClick) {
    auto* b = button(text, objectName, QStringLiteral("link"));
    connect(b, &QPushButton::clicked, this, onClick);
    layout->addWidget(b);
    return b;
  };
  if (reservation.status == QLatin1String("BOOKED")) {
    action(QStringLiteral("Check in"), QStringLiteral("checkInButton"),
           [this, reservation] { _checkIn(reservation); });
    QPushButton* cancel =
        action(QStringLiteral("Cancel"), QStringLiteral("cancelReservationButton"),
               [this, reservation] { _cancel(reservation); });
    paintDangerText(cancel);
  } else if (reservation.status == QLatin1String("CHECKED_IN")) {
    action(QStringLiteral("Check out"), QStringLiteral("checkOutButton"),
           [this, reservation] { _checkOut(reservation); });
  }
  return row;
}
