#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/models.h"
#include "widgets/app_badge.h"

class AppState;
class ErrorBanner;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// A hotel's rooms and their bookings, on two tabs that share one state: the room list with its
// form and cards, and the booking form with the booking history. After every booking change the
// reservations are reloaded and then the rooms, so the cards show the statuses, counts and
// guests the server now reports.
//
// objectNames: tab buttons "roomsTabButton", "bookingsTabButton".
// Rooms tab: "addRoomButton"; the form "roomForm" with "roomFormTitle", "roomNameField",
// "roomTypeField", "rateField", "roomNotesField", "roomErrorBanner", "saveRoomButton",
// "cancelRoomButton"; "noRooms"; one "roomCard" per room with "roomName", "roomStatusBadge",
// "roomType", "roomRate", "timesBookedBadge", "roomGuest", "roomNotes" (each only when there is
// something to show) and the buttons "bookButton", "maintenanceButton", "editButton",
// "deleteButton".
// Bookings tab: "newBookingButton"; the form "bookingForm" with "roomCombo", "guestNameField",
// "guestPhoneField", "checkInField", "checkOutField", "totalAmountField", "paymentMethodCombo",
// "bankRow"/"bankCombo", "bankNameRow"/"bankNameField", "bookingNotesField",
// "bookingErrorBanner", "saveBookingButton", "cancelBookingFormButton"; "historyHeading",
// "noBookings", and one "reservationRow" per reservation with "rowTitle", "rowDates",
// "rowAmount", "rowDue" (while something is due), "rowStatusBadge" and the buttons
// "checkInButton", "checkOutButton", "cancelReservationButton" as the status allows. A check-out
// with something due asks for it first in "checkOutPaymentForm" (the fields of shift_dialogs.h:
// "paymentAmountField", "paymentMethodBox", "paymentBankBox").
class RoomsScreen : public QWidget {
  Q_OBJECT
 public:
  // What the room form edits; every text as typed. No id for a new room.
  struct RoomForm {
    std::optional<QString> id;
    QString name;
    QString type;
    QString rate;
    QString notes;
  };

  // What the booking form edits; every text as typed. An empty room means none chosen.
  struct BookingForm {
    QString roomId;
    QString guestName;
    QString guestPhone;
    QString checkIn;
    QString checkOut;
    QString totalAmount;
    std::optional<QString> paymentMethod;
    std::optional<QString> transferBank;
    QString notes;
  };

  // The text and tone of a status badge.
  struct StatusBadge {
    QString text;
    BadgeTone tone;
  };

  explicit RoomsScreen(AppState& state, QWidget* parent = nullptr);

  const QString& tab() const { return tab_; }
  const QList<Room>& rooms() const { return rooms_; }
  const QList<Reservation>& reservations() const { return reservations_; }
  const std::optional<RoomForm>& roomForm() const { return roomForm_; }
  const std::optional<BookingForm>& bookingForm() const { return bookingForm_; }
  const QString& errorText() const { return error_; }
  bool saving() const { return saving_; }

  QList<QWidget*> roomCards() const;
  QList<QWidget*> reservationRows() const;

  QCoro::Task<> _refreshRooms();
  QCoro::Task<> _refreshReservations();
  QCoro::Task<> _saveRoom();
  QCoro::Task<> _saveBooking();
  void _editRoom(const Room& room);
  void _startBookingFor(const Room& room);
  QCoro::Task<> _toggleMaintenance(Room room);
  QCoro::Task<> _deleteRoom(Room room);
  QCoro::Task<> _checkIn(Reservation reservation);
  QCoro::Task<> _checkOut(Reservation reservation);
  QCoro::Task<> _cancel(Reservation reservation);

  static StatusBadge _roomStatusBadge(const QString& status);
  static StatusBadge _reservationStatusBadge(const QString& status);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _setTab(const QString& tab);
  void _openRoomForm(RoomForm form);
  void _openBookingForm(BookingForm form);
  QWidget* _buildRoomsTab();
  QWidget* _buildBookingsTab();
  void _redraw();
  void _redrawRooms();
  void _redrawBookings();
  void _layOutRoomCards();
  QWidget* _roomCard(const Room& room);
  QWidget* _reservationRow(const Reservation& reservation);
  QString _currency() const;
  // Reloads the history and then the rooms, after a booking changed.
  QCoro::Task<> _refreshAfterBookingChange();
  enum class Move { checkIn, checkOut, cancel };
  QCoro::Task<> _moveReservation(Reservation reservation, Move move);
  // The booking form's total from the chosen room's rate and the typed nights, when both read.
  void _fillTotalFromRate();

  AppState& state_;
  QString tab_ = QStringLiteral("rooms");
  QList<Room> rooms_;
  QList<Reservation> reservations_;
  std::optional<RoomForm> roomForm_;
  std::optional<BookingForm> bookingForm_;
  QString error_;
  bool saving_ = false;
  // Bumped whenever a form is opened or closed, so a save that ends late leaves a newer form be.
  int roomFormGeneration_ = 0;
  int bookingFormGeneration_ = 0;

  QPushButton* roomsTabButton_;
  QPushButton* bookingsTabButton_;
  QStackedWidget* pages_;

  // Rooms tab.
  QWidget* roomFormCard_;
  QLabel* roomFormTitle_;
  QLineEdit* roomName_;
  QLineEdit* roomType_;
  QLineEdit* rate_;
  QLineEdit* roomNotes_;
  ErrorBanner* roomError_;
  QPushButton* saveRoomButton_;
  QWidget* noRooms_;
  QGridLayout* cardGrid_;
  QList<QWidget*> cards_;
  int gridColumns_ = 0;

  // Bookings tab.
  QPushButton* newBookingButton_;
  QWidget* bookingFormCard_;
  QComboBox* roomCombo_;
  QLineEdit* guestName_;
  QLineEdit* guestPhone_;
  QLineEdit* checkIn_;
  QLineEdit* checkOut_;
  QLineEdit* totalAmount_;
  QComboBox* paymentMethod_;
  QWidget* bankRow_;
  QComboBox* bank_;
  QWidget* bankNameRow_;
  QLineEdit* bankName_;
  QLineEdit* bookingNotes_;
  ErrorBanner* bookingError_;
  QPushButton* saveBookingButton_;
  QLabel* historyHeading_;
  QLabel* noBookings_;
  QVBoxLayout* historyRows_;
};
