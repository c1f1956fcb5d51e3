#include "screens/hotel/rooms_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/selling/cart.h"
#include "state/app_state.h"
#include "widgets/danger_text.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;

namespace {

constexpr int kMinCardWidth = 260;

nlohmann::json trimmedOrNull(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(trimmed.toStdString());
}

// The rate as the form shows it again: the shortest text that reads back as the same number,
// always with a fraction digit ("250.0", "99.5"); empty for no rate.
QString rateText(double rate) {
  if (rate == 0) return {};
  QString text = QString::number(rate, 'f', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

nlohmann::json roomBody(const RoomsScreen::RoomForm& form) {
  nlohmann::json body = nlohmann::json::object();
  body["name"] = form.name.trimmed().toStdString();
  body["type"] = trimmedOrNull(form.type);
  body["ratePerNight"] = readAmount(form.rate);
  body["notes"] = trimmedOrNull(form.notes);
  return body;
}

}  // namespace

RoomsScreen::RoomsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("roomsScreen"));
  QVBoxLayout* page = scrollingPage(this);
  page->addWidget(new PageHeader(
      QStringLiteral("Rooms & bookings"),
      QStringLiteral("Onboard rooms, take reservations, and manage check-in/check-out.")));

  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(8);
  roomsTabButton_ = button(QStringLiteral("Rooms"), QStringLiteral("roomsTabButton"));
  bookingsTabButton_ = button(QStringLiteral("Bookings"), QStringLiteral("bookingsTabButton"));
  connect(roomsTabButton_, &QPushButton::clicked, this,
          [this] { _setTab(QStringLiteral("rooms")); });
  connect(bookingsTabButton_, &QPushButton::clicked, this,
          [this] { _setTab(QStringLiteral("bookings")); });
  tabs->addWidget(roomsTabButton_);
  tabs->addWidget(bookingsTabButton_);
  tabs->addStretch(1);
  page->addLayout(tabs);
  page->addSpacing(16);

  pages_ = new QStackedWidget;
  pages_->addWidget(_buildRoomsTab());
  pages_->addWidget(_buildBookingsTab());
  page->addWidget(pages_);
  page->addStretch(1);

  _redraw();
  _refreshRooms();
  _refreshReservations();
}

QString RoomsScreen::_currency() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

void RoomsScreen::_setTab(const QString& tab) {
  tab_ = tab;
  _redraw();
}

QWidget* RoomsScreen::_buildRoomsTab() {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  auto* add = button(QStringLiteral("Add room"), QStringLiteral("addRoomButton"),
                     QStringLiteral("primary"));
  connect(add, &QPushButton::clicked, this, [this] { _openRoomForm(RoomForm{}); });
  top->addWidget(add);
  layout->addLayout(top);

  auto* card = new SectionCard(20);
  card->setObjectName(QStringLiteral("roomForm"));
  roomFormCard_ = card;
  QVBoxLayout* body = card->bodyLayout();
  body->setSpacing(12);
  roomFormTitle_ = label(QStringLiteral("New room"), 16, 600);
  roomFormTitle_->setObjectName(QStringLiteral("roomFormTitle"));
  body->addWidget(roomFormTitle_);
  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  roomName_ =
      labelledField(first, QStringLiteral("Room name / number"), QStringLiteral("roomNameField"));
  auto* typeColumn = new QVBoxLayout;
  typeColumn->setSpacing(4);
  roomType_ = labelledField(typeColumn, QStringLiteral("Type"), QStringLiteral("roomTypeField"));
  auto* hint = label(
      QStringList{QStringLiteral("Standard"), QStringLiteral("Deluxe"), QStringLiteral("Suite"),
                  QStringLiteral("Executive"), QStringLiteral("Service Apartment")}
          .join(QStringLiteral(" · ")),
      12, 400, QStringLiteral("faint"));
  hint->setObjectName(QStringLiteral("roomTypeHint"));
  typeColumn->addWidget(hint);
  first->addLayout(typeColumn, 1);
  body->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  rate_ =
      labelledField(second, QStringLiteral("Rate per night"), QStringLiteral("rateField"), true);
  roomNotes_ =
      labelledField(second, QStringLiteral("Notes (optional)"), QStringLiteral("roomNotesField"));
  body->addLayout(second);
  roomError_ = new ErrorBanner;
  roomError_->setObjectName(QStringLiteral("roomErrorBanner"));
  body->addWidget(roomError_);
  const catalogue::FormActions actions =
      catalogue::addFormActions(body, QStringLiteral("Save room"), QStringLiteral("saveRoomButton"),
                                QStringLiteral("cancelRoomButton"));
  saveRoomButton_ = actions.save;
  QPushButton* cancel = actions.cancel;
  layout->addWidget(card);

  catalogue::bindText(this, roomName_, roomForm_, &RoomForm::name);
  catalogue::bindText(this, roomType_, roomForm_, &RoomForm::type);
  catalogue::bindText(this, rate_, roomForm_, &RoomForm::rate);
  catalogue::bindText(this, roomNotes_, roomForm_, &RoomForm::notes);
  connect(saveRoomButton_, &QPushButton::clicked, this, [this] { _saveRoom(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    roomForm_.reset();
    ++roomFormGeneration_;
    _redraw();
  });

  auto* empty = new SectionCard(20);
  empty->setObjectName(QStringLiteral("noRooms"));
  empty->bodyLayout()->addWidget(
      label(QStringLiteral("No rooms added yet."), 13, 400, QStringLiteral("faint")));
  noRooms_ = empty;
  layout->addWidget(empty);

  cardGrid_ = new QGridLayout;
  cardGrid_->setSpacing(12);
  layout->addLayout(cardGrid_);
  return tab;
}

void RoomsScreen::_openRoomForm(RoomForm form) {
  roomForm_ = std::move(form);
  error_.clear();
  ++roomFormGeneration_;
  const std::pair<QLineEdit*, QString> fields[] = {{roomName_, roomForm_->name},
                                                   {roomType_, roomForm_->type},
                                                   {rate_, roomForm_->rate},
                                                   {roomNotes_, roomForm_->notes}};
  for (const auto& [field, text] : fields) {
    const QSignalBlocker blocker(field);
    field->setText(text);
  }
  _redraw();
  roomName_->setFocus();
}

void RoomsScreen::_editRoom(const Room& room) {
  _openRoomForm(RoomForm{room.id, room.name, room.type.value_or(QString()),
                         rateText(room.ratePerNight), room.notes.value_or(QString())});
}

void RoomsScreen::_startBookingFor(const Room& room) {
  tab_ = QStringLiteral("bookings");
  BookingForm form;
  form.roomId = room.id;
  _openBookingForm(std::move(form));
}

QList<QWidget*> RoomsScreen::roomCards() const {
  return cards_;
}

QCoro::Task<> RoomsScreen::_refreshRooms() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<RoomsScreen> self(this);
  QList<Room> rooms;
  try {
    const ApiClient::Json answer = co_await api->listRooms();
    rooms = listFromJson<Room>(answer.at("rooms"), "Room");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->rooms_ = rooms;
  self->_redraw();
}

QCoro::Task<> RoomsScreen::_saveRoom() {
  error_.clear();
  if (!roomForm_) co_return;
  if (roomForm_->name.trimmed().isEmpty()) {
    error_ = QStringLiteral("Room name is required.");
    _redraw();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;
  const nlohmann::json body = roomBody(*roomForm_);
  const std::optional<QString> id = roomForm_->id;
  saving_ = true;
  _redraw();
  QPointer<RoomsScreen> self(this);
  const int generation = roomFormGeneration_;
  std::optional<QString> failure;
  try {
    if (id)
      co_await api->updateRoom(*id, body);
    else
      co_await api->createRoom(body);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  self->saving_ = false;
  if (failure) {
    // A form opened meanwhile is not the one that failed; it keeps its own state.
    if (generation == self->roomFormGeneration_) self->error_ = *failure;
    self->_redraw();
    co_return;
  }
  if (generation == self->roomFormGeneration_) {
    self->roomForm_.reset();
    ++self->roomFormGeneration_;
  }
  self->_redraw();
  co_await self->_refreshRooms();
}

QCoro::Task<> RoomsScreen::_toggleMaintenance(Room room) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  const QString status = room.status == QLatin1String("MAINTENANCE")
                             ? QStringLiteral("AVAILABLE")
                             : QStringLiteral("MAINTENANCE");
  QPointer<RoomsScreen> self(this);
  try {
    co_await api->setRoomStatus(room.id, status);
  } catch (const std::exception& error) {
    if (self) showNotice(self, catalogue::failureText(error));
    co_return;
  }
  if (!self) co_return;
  co_await self->_refreshRooms();
}

QCoro::Task<> RoomsScreen::_deleteRoom(Room room) {
  QPointer<RoomsScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Delete room?"),
      QStringLiteral("Delete \"%1\"? Rooms with any booking history can't be deleted — "
                     "mark it as maintenance instead.")
          .arg(room.name),
      QStringLiteral("Delete")};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  try {
    co_await api->deleteRoom(room.id);
  } catch (const std::exception& error) {
    if (self) showNotice(self, catalogue::failureText(error));
    co_return;
  }
  if (!self) co_return;
  co_await self->_refreshRooms();
}

RoomsScreen::StatusBadge RoomsScreen::_roomStatusBadge(const QString& status) {
  if (status == QLatin1String("OCCUPIED")) return {QStringLiteral("Occupied"), BadgeTone::warning};
  if (status == QLatin1String("MAINTENANCE"))
    return {QStringLiteral("Maintenance"), BadgeTone::danger};
  return {QStringLiteral("Available"), BadgeTone::success};
}

void RoomsScreen::_redraw() {
  const bool onRooms = tab_ == QLatin1String("rooms");
  setStyleRole(roomsTabButton_, onRooms ? QStringLiteral("primary") : QString());
  setStyleRole(bookingsTabButton_, onRooms ? QString() : QStringLiteral("primary"));
  pages_->setCurrentIndex(onRooms ? 0 : 1);
  _redrawRooms();
  _redrawBookings();
}

void RoomsScreen::_redrawRooms() {
  roomFormCard_->setVisible(roomForm_.has_value());
  if (roomForm_)
    roomFormTitle_->setText(roomForm_->id ? QStringLiteral("Edit room")
                                          : QStringLiteral("New room"));
  roomError_->setMessage(error_);
  catalogue::setBusyLabel(saveRoomButton_, saving_, QStringLiteral("Save room"));

  noRooms_->setVisible(rooms_.isEmpty());
  for (QWidget* card : cards_) {
    card->hide();
    card->deleteLater();
  }
  cards_.clear();
  for (const Room& room : rooms_) cards_.append(_roomCard(room));
  gridColumns_ = 0;
  _layOutRoomCards();
}

// Equal-width cards, as many to a row as the width allows.
void RoomsScreen::_layOutRoomCards() {
  const int width = pages_->width() > 0 ? pages_->width() : this->width();
  const int columns = std::max(1, std::min(4, width / kMinCardWidth));
  if (columns == gridColumns_) return;
  gridColumns_ = columns;
  while (cardGrid_->count() > 0) delete cardGrid_->takeAt(0);
  for (int c = 0; c < cardGrid_->columnCount(); ++c) cardGrid_->setColumnStretch(c, 0);
  for (int c = 0; c < columns; ++c) cardGrid_->setColumnStretch(c, 1);
  for (int i = 0; i < cards_.size(); ++i) {
    cardGrid_->addWidget(cards_.at(i), i / columns, i % columns, Qt::AlignTop);
    // A layout shows new children only on the next event-loop pass; a card must be pressable
    // as soon as it is drawn.
    cards_.at(i)->show();
  }
}

void RoomsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layOutRoomCards();
}

QWidget* RoomsScreen::_roomCard(const Room& room) {
  auto* card = new SectionCard(16);
  card->setObjectName(QStringLiteral("roomCard"));
  QVBoxLayout* body = card->bodyLayout();
  body->setSpacing(6);

  auto* top = new QHBoxLayout;
  auto* name = label(room.name, 15, 700);
  name->setObjectName(QStringLiteral("roomName"));
  name->setWordWrap(true);
  top->addWidget(name, 1);
  const StatusBadge status = _roomStatusBadge(room.status);
  auto* badge = new AppBadge(status.text, status.tone);
  badge->setObjectName(QStringLiteral("roomStatusBadge"));
  top->addWidget(badge, 0, Qt::AlignTop);
  body->addLayout(top);

  const auto faint = [body](const QString& text, const QString& objectName, const QString& tone) {
    auto* line = label(text, 12, 400, tone);
    line->setObjectName(objectName);
    line->setWordWrap(true);
    body->addWidget(line);
  };
  if (room.type && !room.type->isEmpty())
    faint(*room.type, QStringLiteral("roomType"), QStringLiteral("faint"));
  auto* rate = label(money(room.ratePerNight, _currency()) + QStringLiteral(" / night"), 14, 600);
  rate->setObjectName(QStringLiteral("roomRate"));
  body->addWidget(rate);
  auto* booked = new AppBadge(QStringLiteral("Booked %1×").arg(room.timesBooked));
  booked->setObjectName(QStringLiteral("timesBookedBadge"));
  body->addWidget(booked, 0, Qt::AlignLeft);
  if (room.activeReservation) {
    const auto& guest = room.activeReservation->value("guestName", nlohmann::json());
    const QString guestName =
        guest.is_string() ? QString::fromStdString(guest.get<std::string>()) : QString();
    auto* line = label(QStringLiteral("Guest: ") + guestName, 13, 400);
    line->setObjectName(QStringLiteral("roomGuest"));
    setStyleRole(line, QStringLiteral("muted"));
    body->addWidget(line);
  }
  if (room.notes && !room.notes->isEmpty())
    faint(*room.notes, QStringLiteral("roomNotes"), QStringLiteral("faint"));

  auto* actions = new QHBoxLayout;
  actions->setSpacing(4);
  const auto action = [this, actions](const QString& text, const QString& objectName,
                                      auto onClick) {
    auto* b = button(text, objectName, QStringLiteral("link"));
    connect(b, &QPushButton::clicked, this, onClick);
    actions->addWidget(b);
    return b;
  };
  if (room.status == QLatin1String("AVAILABLE"))
    action(QStringLiteral("Book"), QStringLiteral("bookButton"),
           [this, room] { _startBookingFor(room); });
  if (room.status != QLatin1String("OCCUPIED"))
    action(room.status == QLatin1String("MAINTENANCE") ? QStringLiteral("Mark available")
                                                       : QStringLiteral("Mark maintenance"),
           QStringLiteral("maintenanceButton"), [this, room] { _toggleMaintenance(room); });
  action(QStringLiteral("Edit"), QStringLiteral("editButton"), [this, room] { _editRoom(room); });
  QPushButton* remove = action(QStringLiteral("Delete"), QStringLiteral("deleteButton"),
                               [this, room] { _deleteRoom(room); });
  paintDangerText(remove);
  actions->addStretch(1);
  body->addLayout(actions);
  return card;
}
