// The rooms and bookings screen against the real server.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "screens/hotel/rooms_screen.h"
#include "support/dialog_answers.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/app_badge.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"

using nlohmann::json;
using test_support::child;
using test_support::DialogAnswers;
using test_support::has;
using test_support::text;
using test_support::TillFixture;

namespace {

void typeInto(QWidget* parent, const char* name, const QString& text) {
  auto* edit = child<QLineEdit>(parent, name);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Backspace);
  else
    QTest::keyClicks(edit, text);
}

void click(QWidget* parent, const char* name) {
  QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
}

void choose(QWidget* parent, const char* comboName, const QString& entry) {
  auto* combo = child<QComboBox>(parent, comboName);
  const int index = combo->findText(entry);
  if (index < 0) qFatal("no entry %s in %s", qPrintable(entry), comboName);
  combo->setCurrentIndex(index);
}

QString error(QWidget* screen, const char* banner) {
  return child<ErrorBanner>(screen, banner)->message();
}

json list(TillFixture& till, const std::string& path, const char* key) {
  return till.server().get(path, till.ownerToken()).json[key];
}

QWidget* onlyCard(RoomsScreen& screen) {
  if (screen.roomCards().size() != 1) qFatal("expected one room card");
  return screen.roomCards().at(0);
}

QWidget* onlyRow(RoomsScreen& screen) {
  if (screen.reservationRows().size() != 1) qFatal("expected one booking row");
  return screen.reservationRows().at(0);
}

AppState& hotelClerk(TillFixture& till) {
  till.runSetup(QStringLiteral("Corner Hotel"), QStringLiteral("HOTEL"));
  return till.signIn(QStringLiteral("FRONT_DESK"));
}

// Fills the booking form's guest and dates; the room is chosen by the caller.
void fillGuest(RoomsScreen& screen, const QString& checkIn, const QString& checkOut) {
  typeInto(&screen, "guestNameField", QStringLiteral(" Ada Obi "));
  typeInto(&screen, "guestPhoneField", QStringLiteral("08031234567"));
  typeInto(&screen, "checkInField", checkIn);
  typeInto(&screen, "checkOutField", checkOut);
}

QDialog* visibleDialog(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == objectName && widget->isVisible())
      return qobject_cast<QDialog*>(widget);
  return nullptr;
}

// Waits for the check-out's payment form, fills it and confirms it; answers the form.
QDialog* payAtCheckOut(const QString& amount, const QString& method) {
  if (!QTest::qWaitFor([] { return visibleDialog("checkOutPaymentForm") != nullptr; }))
    return nullptr;
  QDialog* form = visibleDialog("checkOutPaymentForm");
  form->findChild<QLineEdit*>("paymentAmountField")->setText(amount);
  auto* methods = form->findChild<QComboBox*>("paymentMethodBox");
  methods->setCurrentIndex(methods->findData(method));
  form->findChild<QPushButton*>("shiftFormConfirm")->click();
  return form;
}

// The error the payment form shows once it is shown again after a refusal.
QString paymentFormError() {
  QString message;
  (void)QTest::qWaitFor([&] {
    QDialog* form = visibleDialog("checkOutPaymentForm");
    if (!form) return false;
    message = form->findChild<ErrorBanner*>("shiftFormError")->message();
    return !message.isEmpty();
  });
  return message;
}

}  // namespace

class RoomsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void roomsAreAddedEditedAndPutIntoMaintenance() {
    TillFixture till;
    RoomsScreen screen(hotelClerk(till));
    screen.resize(1000, 800);
    screen.show();
    QTRY_VERIFY(child(&screen, "noRooms")->isVisible());
    QVERIFY(!child(&screen, "roomForm")->isVisible());
    click(&screen, "bookingsTabButton");
    QVERIFY(!child<QPushButton>(&screen, "newBookingButton")->isEnabled());
    click(&screen, "roomsTabButton");

    click(&screen, "addRoomButton");
    QCOMPARE(text(&screen, "roomFormTitle"), QStringLiteral("New room"));
    typeInto(&screen, "roomNameField", QStringLiteral("   "));
    click(&screen, "saveRoomButton");
    QCOMPARE(error(&screen, "roomErrorBanner"), QStringLiteral("Room name is required."));
    QVERIFY(screen.roomForm().has_value());
    QTest::qWait(100);
    QCOMPARE(list(till, "/api/rooms", "rooms").size(), 0u);

    // Empty optional texts go out as null and an empty rate as 0.
    typeInto(&screen, "roomNameField", QStringLiteral(" 101 "));
    click(&screen, "saveRoomButton");
    QTRY_VERIFY(!screen.roomForm().has_value());
    QTRY_COMPARE(screen.roomCards().size(), 1);
    json stored = list(till, "/api/rooms", "rooms").at(0);
    QCOMPARE(stored["name"], json("101"));
    QVERIFY(stored["type"].is_null());
    QVERIFY(stored["notes"].is_null());
    QCOMPARE(stored["ratePerNight"].get<double>(), 0.0);
    QWidget* card = onlyCard(screen);
    QCOMPARE(text(card, "roomName"), QStringLiteral("101"));
    QCOMPARE(text(card, "roomStatusBadge"), QStringLiteral("Available"));
    QCOMPARE(child<AppBadge>(card, "roomStatusBadge")->tone(), BadgeTone::success);
    QCOMPARE(text(card, "roomRate"), QStringLiteral("₦0.00 / night"));
    QCOMPARE(text(card, "timesBookedBadge"), QStringLiteral("Booked 0×"));
    QVERIFY(!has(card, "roomType") && !has(card, "roomNotes") && !has(card, "roomGuest"));
    QCOMPARE(child<QPushButton>(card, "maintenanceButton")->text(),
             QStringLiteral("Mark maintenance"));
    QVERIFY(has(card, "bookButton"));

    // Editing: a rate of 0 shows an empty field; 250 comes back as "250.0".
    click(card, "editButton");
    QCOMPARE(text(&screen, "roomFormTitle"), QStringLiteral("Edit room"));
    QCOMPARE(child<QLineEdit>(&screen, "roomNameField")->text(), QStringLiteral("101"));
    QCOMPARE(child<QLineEdit>(&screen, "rateField")->text(), QString());
    typeInto(&screen, "roomTypeField", QStringLiteral("Deluxe"));
    typeInto(&screen, "rateField", QStringLiteral(" 250 "));
    typeInto(&screen, "roomNotesField", QStringLiteral("Sea view"));
    click(&screen, "saveRoomButton");
    QTRY_VERIFY(!screen.roomForm().has_value());
    QTRY_COMPARE(text(onlyCard(screen), "roomRate"), QStringLiteral("₦250.00 / night"));
    card = onlyCard(screen);
    QCOMPARE(text(card, "roomType"), QStringLiteral("Deluxe"));
    QCOMPARE(text(card, "roomNotes"), QStringLiteral("Sea view"));
    QCOMPARE(list(till, "/api/rooms", "rooms").size(), 1u);
    click(card, "editButton");
    QCOMPARE(child<QLineEdit>(&screen, "rateField")->text(), QStringLiteral("250.0"));
    QCOMPARE(child<QLineEdit>(&screen, "roomTypeField")->text(), QStringLiteral("Deluxe"));

    // "Add room" replaces the edit with an empty new room.
    click(&screen, "addRoomButton");
    QCOMPARE(text(&screen, "roomFormTitle"), QStringLiteral("New room"));
    QCOMPARE(child<QLineEdit>(&screen, "roomNameField")->text(), QString());
    QCOMPARE(child<QLineEdit>(&screen, "rateField")->text(), QString());
    QVERIFY(!screen.roomForm()->id.has_value());

    // A duplicate name is the server's refusal, shown in the form.
    typeInto(&screen, "roomNameField", QStringLiteral("101"));
    click(&screen, "saveRoomButton");
    QTRY_VERIFY(!error(&screen, "roomErrorBanner").isEmpty());
    QCOMPARE(error(&screen, "roomErrorBanner"), QStringLiteral("A room named 101 already exists."));
    QVERIFY(screen.roomForm().has_value());
    QVERIFY(child<QPushButton>(&screen, "saveRoomButton")->isEnabled());
    click(&screen, "cancelRoomButton");
    QVERIFY(!child(&screen, "roomForm")->isVisible());

    // Maintenance and back.
    click(onlyCard(screen), "maintenanceButton");
    QTRY_COMPARE(text(onlyCard(screen), "roomStatusBadge"), QStringLiteral("Maintenance"));
    card = onlyCard(screen);
    QCOMPARE(child<AppBadge>(card, "roomStatusBadge")->tone(), BadgeTone::danger);
    QCOMPARE(child<QPushButton>(card, "maintenanceButton")->text(),
             QStringLiteral("Mark available"));
    QVERIFY(!has(card, "bookButton"));
    QCOMPARE(list(till, "/api/rooms", "rooms").at(0)["status"], json("MAINTENANCE"));
    click(card, "maintenanceButton");
    QTRY_COMPARE(text(onlyCard(screen), "roomStatusBadge"), QStringLiteral("Available"));
    QVERIFY(has(onlyCard(screen), "bookButton"));
  }

  void aBookingIsTakenCheckedInAndOut() {
    TillFixture till;
    AppState& state = hotelClerk(till);
    const auto made = till.server().post(
        "/api/rooms", {{"name", "Room 7"}, {"ratePerNight", 100.0}}, till.ownerToken());
    QVERIFY2(made.status == 200 || made.status == 201, made.body.c_str());
    RoomsScreen screen(state);
    screen.resize(1000, 900);
    screen.show();
    QTRY_COMPARE(screen.roomCards().size(), 1);
    QCOMPARE(text(&screen, "historyHeading"), QStringLiteral("Booking history (0)"));

    // The form's checks, in order.
    click(&screen, "bookingsTabButton");
    QVERIFY(child<QPushButton>(&screen, "newBookingButton")->isEnabled());
    click(&screen, "newBookingButton");
    QCOMPARE(child<QComboBox>(&screen, "roomCombo")->currentIndex(), -1);
    click(&screen, "saveBookingButton");
    QCOMPARE(error(&screen, "bookingErrorBanner"), QStringLiteral("Pick a room."));
    choose(&screen, "roomCombo", QStringLiteral("Room 7"));
    click(&screen, "saveBookingButton");
    QCOMPARE(error(&screen, "bookingErrorBanner"), QStringLiteral("Guest name is required."));
    typeInto(&screen, "guestNameField", QStringLiteral("Ada"));
    typeInto(&screen, "checkInField", QStringLiteral("2026-03-01"));
    click(&screen, "saveBookingButton");
    QCOMPARE(error(&screen, "bookingErrorBanner"),
             QStringLiteral("Check-in and check-out dates are required."));
    QTest::qWait(100);
    QCOMPARE(list(till, "/api/reservations", "reservations").size(), 0u);

    // "Book" on the card opens a new form on the Bookings tab with the room chosen.
    click(&screen, "roomsTabButton");
    click(onlyCard(screen), "bookButton");
    QCOMPARE(screen.tab(), QStringLiteral("bookings"));
    QVERIFY(child(&screen, "bookingForm")->isVisible());
    QCOMPARE(child<QComboBox>(&screen, "roomCombo")->currentText(), QStringLiteral("Room 7"));
    QCOMPARE(child<QLineEdit>(&screen, "guestNameField")->text(), QString());
    QVERIFY(error(&screen, "bookingErrorBanner").isEmpty());

    // The bank is asked for only with a transfer, and "Other" asks for its name.
    QVERIFY(!child(&screen, "bankRow")->isVisible());
    fillGuest(screen, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-03"));
    choose(&screen, "paymentMethodCombo", QStringLiteral("Transfer"));
    QVERIFY(child(&screen, "bankRow")->isVisible());
    QVERIFY(!child(&screen, "bankNameRow")->isVisible());
    QCOMPARE(child<QComboBox>(&screen, "bankCombo")->count(), 21);
    choose(&screen, "bankCombo", QStringLiteral("Other"));
    QVERIFY(child(&screen, "bankNameRow")->isVisible());
    typeInto(&screen, "bankNameField", QStringLiteral("  Lagos Coop Bank "));
    click(&screen, "saveBookingButton");
    QTRY_VERIFY(!screen.bookingForm().has_value());
    QTRY_COMPARE(screen.reservationRows().size(), 1);
    QTRY_COMPARE(text(onlyCard(screen), "timesBookedBadge"), QStringLiteral("Booked 1×"));
    json stored = list(till, "/api/reservations", "reservations").at(0);
    QCOMPARE(stored["guestName"], json("Ada Obi"));
    QCOMPARE(stored["paymentMethod"], json("TRANSFER"));
    QCOMPARE(stored["transferBank"], json("Lagos Coop Bank"));
    // Two nights at 100 fill the total.
    QCOMPARE(stored["totalAmount"].get<double>(), 200.0);
    QCOMPARE(stored["amountDue"].get<double>(), 0.0);
    QVERIFY(stored["notes"].is_null());

    QWidget* row = onlyRow(screen);
    QCOMPARE(text(&screen, "historyHeading"), QStringLiteral("Booking history (1)"));
    QCOMPARE(text(row, "rowTitle"), QStringLiteral("Ada Obi · Room 7"));
    QCOMPARE(text(row, "rowDates"), QStringLiteral("2026-03-01 → 2026-03-03 · 08031234567"));
    QCOMPARE(text(row, "rowAmount"), QStringLiteral("₦200.00"));
    QVERIFY(!has(row, "rowDue"));
    QCOMPARE(text(row, "rowStatusBadge"), QStringLiteral("Booked"));
    QCOMPARE(child<AppBadge>(row, "rowStatusBadge")->tone(), BadgeTone::warning);
    QVERIFY(has(row, "checkInButton") && has(row, "cancelReservationButton"));
    QVERIFY(!has(row, "checkOutButton"));

    // Check in: the room is occupied by the guest.
    click(row, "checkInButton");
    QTRY_COMPARE(text(onlyRow(screen), "rowStatusBadge"), QStringLiteral("Checked in"));
    row = onlyRow(screen);
    QVERIFY(has(row, "checkOutButton"));
    QVERIFY(!has(row, "checkInButton") && !has(row, "cancelReservationButton"));
    QTRY_COMPARE(text(onlyCard(screen), "roomStatusBadge"), QStringLiteral("Occupied"));
    QWidget* card = onlyCard(screen);
    QCOMPARE(text(card, "roomGuest"), QStringLiteral("Guest: Ada Obi"));
    QVERIFY(!has(card, "bookButton") && !has(card, "maintenanceButton"));
    QVERIFY(has(card, "editButton") && has(card, "deleteButton"));

    // Overlapping dates are the server's refusal, shown in the form with what was typed.
    click(&screen, "newBookingButton");
    choose(&screen, "roomCombo", QStringLiteral("Room 7"));
    fillGuest(screen, QStringLiteral("2026-03-02"), QStringLiteral("2026-03-04"));
    typeInto(&screen, "totalAmountField", QStringLiteral("200"));
    click(&screen, "saveBookingButton");
    QTRY_COMPARE(error(&screen, "bookingErrorBanner"),
                 QStringLiteral("This room is already booked for some of those dates."));
    QVERIFY(screen.bookingForm().has_value());
    QCOMPARE(child<QLineEdit>(&screen, "totalAmountField")->text(), QStringLiteral("200"));
    QVERIFY(child<QPushButton>(&screen, "saveBookingButton")->isEnabled());
    click(&screen, "cancelBookingFormButton");

    // Check out: the room is free again.
    click(onlyRow(screen), "checkOutButton");
    QTRY_COMPARE(text(onlyRow(screen), "rowStatusBadge"), QStringLiteral("Checked out"));
    row = onlyRow(screen);
    QVERIFY(!has(row, "checkInButton") && !has(row, "checkOutButton") &&
            !has(row, "cancelReservationButton"));
    QTRY_COMPARE(text(onlyCard(screen), "roomStatusBadge"), QStringLiteral("Available"));
    QVERIFY(!has(onlyCard(screen), "roomGuest"));

    // A room with history cannot go: the server's text shows in a notice, the room stays.
    DialogAnswers answers;
    answers.confirmNext(true);
    click(&screen, "roomsTabButton");
    click(onlyCard(screen), "deleteButton");
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Delete room?"));
    QCOMPARE(answers.questions().at(0).text,
             QStringLiteral("Delete \"Room 7\"? Rooms with any booking history can't be deleted "
                            "— mark it as maintenance instead."));
    QTRY_VERIFY(currentNotice(&screen) != nullptr);
    QCOMPARE(
        currentNotice(&screen)->text(),
        QStringLiteral("This room has booking history and can't be deleted. Mark it as maintenance "
                       "instead."));
    QCOMPARE(screen.roomCards().size(), 1);
    QCOMPARE(list(till, "/api/rooms", "rooms").size(), 1u);
  }

  // The total comes from the rate and the nights and stays editable; a stay not paid at booking
  // is paid at check-out, where the till asks for what is due, and it counts in the takings.
  void aStayNotPaidAtBookingIsPaidAtCheckOut() {
    TillFixture till;
    AppState& state = hotelClerk(till);
    const auto made = till.server().post(
        "/api/rooms", {{"name", "Suite"}, {"ratePerNight", 15000.0}}, till.ownerToken());
    QVERIFY2(made.status == 201, made.body.c_str());
    RoomsScreen screen(state);
    screen.resize(1000, 900);
    screen.show();
    QTRY_COMPARE(screen.roomCards().size(), 1);
    click(&screen, "bookingsTabButton");
    click(&screen, "newBookingButton");
    fillGuest(screen, QStringLiteral("2026-04-01"), QStringLiteral("2026-04-03"));
    QCOMPARE(child<QLineEdit>(&screen, "totalAmountField")->text(), QString());
    choose(&screen, "roomCombo", QStringLiteral("Suite"));
    QCOMPARE(child<QLineEdit>(&screen, "totalAmountField")->text(), QStringLiteral("30000.00"));
    typeInto(&screen, "checkOutField", QStringLiteral("2026-04-04"));
    QCOMPARE(child<QLineEdit>(&screen, "totalAmountField")->text(), QStringLiteral("45000.00"));
    typeInto(&screen, "totalAmountField", QStringLiteral("42000"));  // a discount agreed
    click(&screen, "saveBookingButton");
    QTRY_COMPARE(screen.reservationRows().size(), 1);
    QCOMPARE(text(onlyRow(screen), "rowAmount"), QStringLiteral("₦42,000.00"));
    QCOMPARE(text(onlyRow(screen), "rowDue"), QStringLiteral("₦42,000.00 due"));

    click(onlyRow(screen), "checkInButton");
    QTRY_COMPARE(text(onlyRow(screen), "rowStatusBadge"), QStringLiteral("Checked in"));
    click(onlyRow(screen), "checkOutButton");
    QDialog* form = nullptr;
    QTRY_VERIFY((form = visibleDialog("checkOutPaymentForm")) != nullptr);
    QCOMPARE(form->findChild<QLineEdit*>("paymentAmountField")->text(), QStringLiteral("42000.00"));
    // Less than is due: the server's refusal shows in the form, the guest stays.
    QVERIFY(payAtCheckOut(QStringLiteral("40000"), QStringLiteral("CASH")));
    QCOMPARE(paymentFormError(),
             QStringLiteral("2000.00 is still due on this booking. Take the payment to check the "
                            "guest out."));
    QCOMPARE(list(till, "/api/reservations", "reservations")[0]["status"], json("CHECKED_IN"));
    QVERIFY(payAtCheckOut(QStringLiteral("42000"), QStringLiteral("CARD")));
    QTRY_COMPARE(text(onlyRow(screen), "rowStatusBadge"), QStringLiteral("Checked out"));
    QVERIFY(!has(onlyRow(screen), "rowDue"));
    QVERIFY(!visibleDialog("checkOutPaymentForm"));

    const json z = till.server().get("/api/sales/z-report", till.ownerToken()).json;
    QCOMPARE(z["bookingTotals"]["CARD"].get<double>(), 42000.0);
    QCOMPARE(z["netTotal"].get<double>(), 42000.0);
  }

  void cancellingAsksFirstAndAnEmptyRoomCanBeDeleted() {
    TillFixture till;
    AppState& state = hotelClerk(till);
    for (const char* name : {"Garden 1", "Garden 2"}) {
      const auto made = till.server().post("/api/rooms", {{"name", name}}, till.ownerToken());
      QVERIFY2(made.status == 200 || made.status == 201, made.body.c_str());
    }
    const std::string roomId = list(till, "/api/rooms", "rooms").at(0)["id"];
    const auto booked = till.server().post("/api/reservations",
                                           {{"roomId", roomId},
                                            {"guestName", "Bola"},
                                            {"checkIn", "2026-04-01"},
                                            {"checkOut", "2026-04-02"},
                                            {"totalAmount", 1500.0}},
                                           till.ownerToken());
    QVERIFY2(booked.status == 200 || booked.status == 201, booked.body.c_str());
    const QString bookedRoom = QString::fromStdString(
        list(till, "/api/reservations", "reservations").at(0)["room"]["name"].get<std::string>());

    RoomsScreen screen(state);
    screen.resize(1000, 800);
    screen.show();
    QTRY_COMPARE(screen.roomCards().size(), 2);
    QTRY_COMPARE(screen.reservationRows().size(), 1);
    click(&screen, "bookingsTabButton");
    QCOMPARE(text(onlyRow(screen), "rowAmount"), QStringLiteral("₦1,500.00"));

    DialogAnswers answers;
    answers.confirmNext(false);
    click(onlyRow(screen), "cancelReservationButton");
    QCOMPARE(answers.questions().size(), 1);
    const dialogs::Question asked = answers.questions().at(0);
    QCOMPARE(asked.title, QStringLiteral("Cancel booking?"));
    QCOMPARE(asked.text, QStringLiteral("Cancel Bola's booking for %1?").arg(bookedRoom));
    QCOMPARE(asked.confirmLabel, QStringLiteral("Cancel booking"));
    QCOMPARE(asked.cancelLabel, QStringLiteral("Keep it"));
    QTest::qWait(200);
    QCOMPARE(list(till, "/api/reservations", "reservations").at(0)["status"], json("BOOKED"));

    answers.confirmNext(true);
    click(onlyRow(screen), "cancelReservationButton");
    QTRY_COMPARE(text(onlyRow(screen), "rowStatusBadge"), QStringLiteral("Cancelled"));
    QCOMPARE(child<AppBadge>(onlyRow(screen), "rowStatusBadge")->tone(), BadgeTone::danger);
    QVERIFY(!has(onlyRow(screen), "checkInButton"));

    // Declining the delete question keeps the room; confirming deletes one without history.
    // The cancelled booking no longer counts once the rooms have reloaded.
    click(&screen, "roomsTabButton");
    const auto cardOf = [&screen](const QString& name) -> QWidget* {
      for (QWidget* card : screen.roomCards())
        if (text(card, "roomName") == name) return card;
      qFatal("no room card %s", qPrintable(name));
    };
    QTRY_COMPARE(text(cardOf(bookedRoom), "timesBookedBadge"), QStringLiteral("Booked 0×"));
    const auto otherRoom = [&screen, &bookedRoom]() -> QWidget* {
      for (QWidget* card : screen.roomCards())
        if (text(card, "roomName") != bookedRoom) return card;
      qFatal("no room without history");
    };
    answers.confirmNext(false);
    click(otherRoom(), "deleteButton");
    QTest::qWait(200);
    QCOMPARE(list(till, "/api/rooms", "rooms").size(), 2u);
    QCOMPARE(screen.roomCards().size(), 2);
    answers.confirmNext(true);
    click(otherRoom(), "deleteButton");
    QTRY_COMPARE(screen.roomCards().size(), 1);
    QCOMPARE(text(screen.roomCards().at(0), "roomName"), bookedRoom);
  }
};

QTEST_MAIN(RoomsScreenTest)
#include "rooms_screen_test.moc"
