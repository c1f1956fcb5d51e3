// The staff HR dialog against the real server: an empty record, saving it, the ledger with its
// balance, refused amounts, the ID card saved through the save dialog, and a failed first load.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "screens/staff/staff_hr_dialog.h"
#include "support/dialog_answers.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/app_badge.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"

using nlohmann::json;
using namespace test_support;

namespace {

// A set-up shop with one front-desk clerk, signed in as the owner.
struct Shop {
  TillFixture till;
  AppState* state = nullptr;
  StaffMember clerk;

  Shop() {
    const auto account = till.account(QStringLiteral("FRONT_DESK"));
    state = &till.signIn(QStringLiteral("SUPER_ADMIN"));
    const json staff = till.server().get("/api/staff", till.ownerToken()).json["staff"];
    for (const auto& member : staff)
      if (member["name"] == account.name.toStdString()) clerk = StaffMember::fromJson(member);
  }

  json profile() {
    return till.server()
        .get("/api/payroll/profile/" + clerk.id.toStdString(), till.ownerToken())
        .json["profile"];
  }
  json payments() {
    return till.server()
        .get("/api/payroll/payments/" + clerk.id.toStdString(), till.ownerToken())
        .json;
  }
};

QCoro::Task<> openAndNoteTheClose(QWidget* host, AppState* state, StaffMember member,
                                  bool* closed) {
  co_await showStaffHrDialog(host, *state, std::move(member));
  *closed = true;
}

}  // namespace

class StaffHrDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void aMemberWithoutARecordOpensEmptyAndSaves() {
    Shop shop;
    StaffHrDialog dialog(*shop.state, shop.clerk);
    dialog.show();
    QVERIFY(dialog.isLoading());
    QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("loadingBand"))->isVisible());
    QTRY_VERIFY2(!dialog.isLoading(), qPrintable(dialog.loadFailure().value_or(QString())));

    QCOMPARE(textOrNone(&dialog, "memberName"), shop.clerk.name);
    QCOMPARE(textOrNone(&dialog, "memberMeta"),
             shop.clerk.staffCode + QStringLiteral(" · ") + shop.clerk.email);
    for (const char* name : {"phoneField", "addressField", "salaryField", "guarantorNameField",
                             "guarantorPhoneField", "guarantorAddressField", "relationshipField"})
      QCOMPARE(field(&dialog, name)->text(), QString());
    QCOMPARE(child<QPushButton>(&dialog, "employmentDateButton")->text(),
             QStringLiteral("Not set"));
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("frequencyField"))->currentText(),
             QStringLiteral("Monthly"));
    QCOMPARE(textOrNone(&dialog, "salaryLabel"), QStringLiteral("Salary (₦)"));
    QCOMPARE(textOrNone(&dialog, "balanceBadge"), QStringLiteral("No outstanding balance"));
    QCOMPARE(dialog.findChild<AppBadge*>(QStringLiteral("balanceBadge"))->tone(),
             BadgeTone::success);
    // The ledger's rows are rebuilt on load and shown by the event loop a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.findChild<QLabel*>(QStringLiteral("noPayments"))->isVisible(),
                             20000);
    QCOMPARE(textOrNone(&dialog, "noPayments"), QStringLiteral("No payment history yet."));

    // The employment date comes from the picker; cancelling it changes nothing.
    DialogAnswers answers;
    click(&dialog, "employmentDateButton");
    QCOMPARE(answers.dateRequests().size(), 1);
    QCOMPARE(answers.dateRequests().at(0).initial, QDate::currentDate());
    QCOMPARE(answers.dateRequests().at(0).first, QDate(2000, 1, 1));
    QCOMPARE(answers.dateRequests().at(0).last, QDate(2100, 1, 1));
    QCOMPARE(child<QPushButton>(&dialog, "employmentDateButton")->text(),
             QStringLiteral("Not set"));
    answers.dateNext(QDate(2025, 3, 7));
    click(&dialog, "employmentDateButton");
    QCOMPARE(child<QPushButton>(&dialog, "employmentDateButton")->text(),
             QStringLiteral("Mar 7, 2025"));

    typeInto(field(&dialog, "phoneField"), QStringLiteral("  0803 555 0101 "));
    typeInto(field(&dialog, "salaryField"), QStringLiteral(" 450.6 "));
    typeInto(field(&dialog, "guarantorNameField"), QStringLiteral("Bola Obi"));
    typeInto(field(&dialog, "relationshipField"), QStringLiteral("   "));
    auto* frequency = dialog.findChild<QComboBox*>(QStringLiteral("frequencyField"));
    frequency->setCurrentIndex(frequency->findText(QStringLiteral("Weekly")));
    click(&dialog, "saveButton");
    QTRY_VERIFY(currentNotice(&dialog));
    QCOMPARE(currentNotice(&dialog)->text(), QStringLiteral("HR record saved."));
    QTRY_VERIFY(child<QPushButton>(&dialog, "saveButton")->isEnabled());

    const json saved = shop.profile();
    QCOMPARE(saved["phone"], "0803 555 0101");
    QVERIFY(saved["address"].is_null());
    QCOMPARE(saved["salary"].get<double>(), 450.6);
    QCOMPARE(saved["salaryFrequency"], "WEEKLY");
    QCOMPARE(saved["employmentDate"].get<std::string>().substr(0, 10), "2025-03-07");
    QCOMPARE(saved["guarantorName"], "Bola Obi");
    QVERIFY(saved["guarantorRelationship"].is_null());

    // Opened again: the stored salary reads to the kobo, the date as it was picked.
    StaffHrDialog again(*shop.state, shop.clerk);
    again.show();
    QTRY_VERIFY2(!again.isLoading(), qPrintable(again.loadFailure().value_or(QString())));
    QCOMPARE(field(&again, "salaryField")->text(), QStringLiteral("450.60"));
    QCOMPARE(child<QPushButton>(&again, "employmentDateButton")->text(),
             QStringLiteral("Mar 7, 2025"));
    QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("frequencyField"))->currentText(),
             QStringLiteral("Weekly"));
    QCOMPARE(field(&again, "phoneField")->text(), QStringLiteral("0803 555 0101"));

    // Saving something else leaves the salary as it was.
    typeInto(field(&again, "addressField"), QStringLiteral("12 Bode Street"));
    click(&again, "saveButton");
    QTRY_COMPARE(shop.profile()["address"], "12 Bode Street");
    QCOMPARE(shop.profile()["salary"].get<double>(), 450.6);

    // A salary that is not a number is refused, and the stored one kept.
    auto* banner = again.findChild<ErrorBanner*>(QStringLiteral("errorBanner"));
    typeInto(field(&again, "salaryField"), QStringLiteral("abc"));
    typeInto(field(&again, "addressField"), QStringLiteral("14 Bode Street"));
    click(&again, "saveButton");
    QCOMPARE(banner->message(), QStringLiteral("Salary must be a number."));
    QTest::qWait(200);
    QCOMPARE(shop.profile()["address"], "12 Bode Street");
    QCOMPARE(shop.profile()["salary"].get<double>(), 450.6);

    // Thousands separators are read; a whole salary shows without decimals.
    typeInto(field(&again, "salaryField"), QStringLiteral("45,000"));
    click(&again, "saveButton");
    QTRY_COMPARE(shop.profile()["salary"].get<double>(), 45000.0);
    StaffHrDialog third(*shop.state, shop.clerk);
    third.show();
    QTRY_VERIFY2(!third.isLoading(), qPrintable(third.loadFailure().value_or(QString())));
    QCOMPARE(field(&third, "salaryField")->text(), QStringLiteral("45000"));

    // An empty field clears the salary (none, not 0).
    typeInto(field(&third, "salaryField"), QString());
    click(&third, "saveButton");
    QTRY_VERIFY(shop.profile()["salary"].is_null());
  }

  void theLedgerRecordsEntriesAndShowsTheBalance() {
    Shop shop;
    StaffHrDialog dialog(*shop.state, shop.clerk);
    dialog.show();
    QTRY_VERIFY2(!dialog.isLoading(), qPrintable(dialog.loadFailure().value_or(QString())));
    auto* banner = dialog.findChild<ErrorBanner*>(QStringLiteral("errorBanner"));
    auto* type = dialog.findChild<QComboBox*>(QStringLiteral("entryTypeField"));
    QStringList types;
    for (int i = 0; i < type->count(); ++i) types << type->itemText(i);
    QCOMPARE(types, QStringList({"Salary", "Loan", "Debt", "Advance", "Repayment"}));

    // Amounts that are not above zero are refused before anything is sent.
    for (const char* amount : {"0", "-5", "abc", ""}) {
      typeInto(field(&dialog, "amountField"), QString::fromUtf8(amount));
      click(&dialog, "recordButton");
      QCOMPARE(banner->message(), QStringLiteral("Enter a valid amount."));
    }
    QTest::qWait(200);
    QVERIFY(shop.payments()["payments"].empty());

    // A loan: the row, the balance, and the entry line emptied. The unsaved phone edit is
    // replaced by the stored record when the dialog reloads.
    typeInto(field(&dialog, "phoneField"), QStringLiteral("0800 not saved"));
    type->setCurrentIndex(type->findText(QStringLiteral("Loan")));
    typeInto(field(&dialog, "amountField"), QStringLiteral(" 500 "));
    typeInto(field(&dialog, "noteField"), QStringLiteral("  Bike repair  "));
    click(&dialog, "recordButton");
    QTRY_COMPARE(dialog.paymentRows().size(), 1);
    QVERIFY(!banner->isVisible());
    QCOMPARE(field(&dialog, "amountField")->text(), QString());
    QCOMPARE(field(&dialog, "noteField")->text(), QString());
    QCOMPARE(field(&dialog, "phoneField")->text(), QString());
    QWidget* loan = dialog.paymentRows().at(0);
    QCOMPARE(textOrNone(loan, "paymentType"), QStringLiteral("Loan"));
    QCOMPARE(loan->findChild<AppBadge*>(QStringLiteral("paymentType"))->tone(), BadgeTone::neutral);
    QCOMPARE(
        loan->findChild<QLabel*>(QStringLiteral("paymentNote"))->property("fullText").toString(),
        QStringLiteral("Bike repair"));
    QCOMPARE(textOrNone(loan, "paymentAmount"), QStringLiteral("₦500"));
    QCOMPARE(textOrNone(&dialog, "balanceBadge"), QStringLiteral("Owes ₦500"));
    QCOMPARE(dialog.findChild<AppBadge*>(QStringLiteral("balanceBadge"))->tone(),
             BadgeTone::warning);

    // A repayment leaves 250.4 owed, shown as a whole number.
    type->setCurrentIndex(type->findText(QStringLiteral("Repayment")));
    typeInto(field(&dialog, "amountField"), QStringLiteral("249.6"));
    click(&dialog, "recordButton");
    QTRY_COMPARE(dialog.paymentRows().size(), 2);
    QCOMPARE(dialog.balanceOwed(), 250.4);
    QCOMPARE(textOrNone(&dialog, "balanceBadge"), QStringLiteral("Owes ₦250"));
    QWidget* repayment = dialog.paymentRows().at(0);  // newest first
    QCOMPARE(textOrNone(repayment, "paymentType"), QStringLiteral("Repayment"));
    QCOMPARE(repayment->findChild<AppBadge*>(QStringLiteral("paymentType"))->tone(),
             BadgeTone::success);
    QCOMPARE(textOrNone(repayment, "paymentAmount"), QStringLiteral("₦250"));
    QVERIFY(shop.payments()["payments"][0]["note"].is_null());

    // Paid off: no balance left.
    typeInto(field(&dialog, "amountField"), QStringLiteral("250.4"));
    click(&dialog, "recordButton");
    QTRY_COMPARE(dialog.paymentRows().size(), 3);
    QCOMPARE(textOrNone(&dialog, "balanceBadge"), QStringLiteral("No outstanding balance"));
  }

  void theIdCardIsSavedWhereTheUserChooses() {
    Shop shop;
    QTemporaryDir folder;
    StaffHrDialog dialog(*shop.state, shop.clerk);
    dialog.show();
    QTRY_VERIFY2(!dialog.isLoading(), qPrintable(dialog.loadFailure().value_or(QString())));
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("idCardMessage"));

    // Cancelling the save dialog leaves no message.
    DialogAnswers answers;
    click(&dialog, "downloadIdCardButton");
    QCOMPARE(dialog.message(), QStringLiteral("Generating…"));
    QTRY_COMPARE(answers.saveRequests().size(), 1);
    QTRY_COMPARE(dialog.message(), QString());
    QVERIFY(!message->isVisible());
    const auto request = answers.saveRequests().at(0);
    QCOMPARE(request.title, QStringLiteral("Save ID card"));
    QCOMPARE(request.suggestedName, QStringLiteral("id-card-") + shop.clerk.staffCode + ".pdf");
    QCOMPARE(request.extensions, QStringList({"pdf"}));

    // Saved: a PDF replaces whatever was at the chosen path.
    const QString path = folder.filePath(QStringLiteral("card.pdf"));
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("an older file that is longer than nothing");
    }
    answers.saveNext(path);
    click(&dialog, "downloadIdCardButton");
    QTRY_COMPARE(dialog.message(), QStringLiteral("Saved to ") + path);
    QVERIFY(message->isVisible());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("%PDF-"));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext is not installed: the card's text is not checked");
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished(30000));
    const QString cardText = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(cardText.contains(shop.clerk.staffCode), qPrintable(cardText));
    QVERIFY2(cardText.contains(shop.clerk.name), qPrintable(cardText));
  }

  void aFailedIdCardOrWriteIsReported() {
    Shop shop;
    StaffHrDialog dialog(*shop.state, shop.clerk);
    dialog.show();
    QTRY_VERIFY2(!dialog.isLoading(), qPrintable(dialog.loadFailure().value_or(QString())));
    DialogAnswers answers;
    answers.saveNext(QStringLiteral("/nonexistent-folder/card.pdf"));
    click(&dialog, "downloadIdCardButton");
    QTRY_VERIFY(dialog.message().startsWith(QStringLiteral("Could not generate: ")));

    // The server refuses a card for an account that is gone.
    QCOMPARE(shop.till.server()
                 .del("/api/staff/" + shop.clerk.id.toStdString(), shop.till.ownerToken())
                 .status,
             200);
    click(&dialog, "downloadIdCardButton");
    QTRY_COMPARE(dialog.message(),
                 QStringLiteral("Could not generate: Could not generate the ID card."));
  }

  void aFailedFirstLoadOffersARetry() {
    Shop shop;
    StaffMember ghost = shop.clerk;
    ghost.id = QStringLiteral("no-such-member");
    StaffHrDialog dialog(*shop.state, ghost);
    dialog.show();
    QTRY_VERIFY(dialog.loadFailure().has_value());
    QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("loadFailed"))->isVisible());
    QVERIFY(!dialog.findChild<QWidget*>(QStringLiteral("loadingBand"))->isVisible());
    QVERIFY(!textOrNone(&dialog, "loadFailedText").isEmpty());
    QVERIFY(dialog.isLoading());

    // Retry goes back to the busy band and, failing again, to the message.
    click(&dialog, "retryButton");
    QVERIFY(!dialog.loadFailure().has_value());
    QTRY_VERIFY(dialog.loadFailure().has_value());
  }

  void closingCompletesTheOpenTask() {
    Shop shop;
    QWidget host;
    host.show();
    bool closed = false;
    QCoro::Task<> task = openAndNoteTheClose(&host, shop.state, shop.clerk, &closed);
    auto* dialog = host.findChild<StaffHrDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(closed);
    QVERIFY(!host.findChild<StaffHrDialog*>());
  }

  void aClickOutsideClosesIt() {
    Shop shop;
    QWidget host;
    host.resize(1000, 700);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    bool closed = false;
    QCoro::Task<> task = openAndNoteTheClose(&host, shop.state, shop.clerk, &closed);
    auto* dialog = host.findChild<StaffHrDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QTRY_VERIFY(!dialog->isLoading());
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(closed);
    QVERIFY(!host.findChild<StaffHrDialog*>());
  }
};

QTEST_MAIN(StaffHrDialogTest)
#include "staff_hr_dialog_test.moc"
