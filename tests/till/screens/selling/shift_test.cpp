// Cash shifts from the sell screen's header, against the real server: open with a float, cash
// out, close on a count with over/short and the printed report; and a business that requires a
// shift asks for the float as the screen opens.
#include <orvanta/receipt_escpos.h>
#include <orvanta/tender.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "api/api_client.h"
#include "screens/selling/sell_screen.h"
#include "services/receipt_printer.h"
#include "services/system_printers.h"
#include "support/dialog_answers.h"
#include "support/recording_spooler.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "widgets/error_banner.h"
#include "widgets/money_text.h"

using Json = nlohmann::json;
using test_support::RecordingSpooler;
using test_support::runTask;
using test_support::TillFixture;

namespace {

QDialog* visibleDialog(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == objectName && widget->isVisible())
      return qobject_cast<QDialog*>(widget);
  return nullptr;
}

// Waits for the shift form, fills the named fields and presses its confirm button.
bool fillShiftForm(const QList<QPair<const char*, QString>>& values) {
  if (!QTest::qWaitFor([] { return visibleDialog("shiftForm") != nullptr; })) return false;
  QDialog* form = visibleDialog("shiftForm");
  for (const auto& [name, value] : values) {
    if (auto* edit = form->findChild<QLineEdit*>(name)) {
      edit->setText(value);
    } else if (auto* combo = form->findChild<QComboBox*>(name)) {
      combo->setCurrentIndex(combo->findData(value));
    } else {
      return false;
    }
  }
  form->findChild<QPushButton*>("shiftFormConfirm")->click();
  return true;
}

// The error the shift form shows once it is shown again after a refusal.
QString formError() {
  QString message;
  (void)QTest::qWaitFor([&] {
    QDialog* form = visibleDialog("shiftForm");
    if (!form) return false;
    message = form->findChild<ErrorBanner*>("shiftFormError")->message();
    return !message.isEmpty();
  });
  return message;
}

}  // namespace

class ShiftTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    orvanta::systemPrinterSource() = [] { return QList<orvanta::SystemPrinter>{}; };
  }
  void cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
        dialog->reject();
    orvanta::receiptPrinterSetup() = {};
    orvanta::systemPrinterSource() = nullptr;
  }

  void aShiftOpensTakesCashOutAndClosesOnACount() {
    TillFixture till;
    till.runSetup();
    const Json product =
        till.server()
            .post("/api/products", {{"name", "Rice"}, {"sellingPrice", 1250.0}, {"stockQty", 10}},
                  till.ownerToken())
            .json["product"];
    till.server().post(
        "/api/printers",
        {{"name", "Counter"}, {"type", "USB"}, {"address", "XP-58"}, {"isDefault", true}},
        till.ownerToken());
    auto spooler = std::make_shared<RecordingSpooler>();
    QTemporaryDir logDir;
    orvanta::receiptPrinterSetup() = {spooler, logDir.path(), std::chrono::milliseconds(8000)};
    AppState& state = till.signIn(QStringLiteral("FRONT_DESK"));
    SellScreen screen(state);
    screen.resize(1200, 800);
    screen.show();
    auto* status = screen.findChild<QLabel*>("shiftStatus");
    QTRY_COMPARE(status->text(), QStringLiteral("No shift open"));

    screen.findChild<QPushButton*>("openShiftButton")->click();
    QVERIFY(fillShiftForm({{"openingFloatField", QStringLiteral("5k")}}));
    QCOMPARE(formError(), QStringLiteral("Opening float must be a number."));
    QVERIFY(fillShiftForm({{"openingFloatField", QStringLiteral("5000")}}));
    QTRY_COMPARE(status->text(), QStringLiteral("Shift open"));
    QVERIFY(status->toolTip().startsWith(QStringLiteral("Open since ")));
    QVERIFY(screen.findChild<QPushButton*>("closeShiftButton")->isVisible());

    // A cash sale on this till, then cash taken out; a blank reason is refused by the server and
    // the form comes back with what was typed.
    const Json sale = runTask(
        state.api()->createSale({{"items", {{{"productId", product["id"]}, {"quantity", 1}}}},
                                 {"paymentMethod", "CASH"},
                                 {"amountTendered", 2000.0}}));
    QCOMPARE(sale["sale"]["total"].get<double>(), 1250.0);
    // Enter confirms the form wherever the focus is, the type drop-down included.
    screen.findChild<QPushButton*>("cashMovementButton")->click();
    QTRY_VERIFY(visibleDialog("shiftForm") != nullptr);
    auto* typeBox = visibleDialog("shiftForm")->findChild<QComboBox*>("movementTypeBox");
    typeBox->setFocus();
    QTest::keyClick(typeBox, Qt::Key_Return);
    QCOMPARE(formError(), QStringLiteral("Amount must be more than 0."));
    QVERIFY(fillShiftForm({{"movementTypeBox", QStringLiteral("OUT")},
                           {"movementAmountField", QStringLiteral("500")},
                           {"movementReasonField", QStringLiteral("  ")}}));
    QCOMPARE(formError(), QStringLiteral("Enter a reason for the cash movement."));
    QCOMPARE(visibleDialog("shiftForm")->findChild<QLineEdit*>("movementAmountField")->text(),
             QStringLiteral("500"));
    QVERIFY(fillShiftForm({{"movementReasonField", QStringLiteral("To the bank")}}));
    QTRY_VERIFY(visibleDialog("shiftForm") == nullptr);

    // The drawer should hold the float, plus the sale, less the cash out.
    const double expected = orvanta::expectedCash({5000, 1250, 0, 0, 500});
    QTRY_COMPARE(screen.findChild<QPushButton*>("closeShiftButton")->isEnabled(), true);
    screen.findChild<QPushButton*>("closeShiftButton")->click();
    // A blind count: no figure to count towards, also when a refused count comes back.
    const auto showsAnAmount = [] {
      if (!QTest::qWaitFor([] { return visibleDialog("shiftForm") != nullptr; })) return true;
      for (QLabel* label : visibleDialog("shiftForm")->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("₦"))) return true;
      return false;
    };
    QVERIFY(!showsAnAmount());
    QVERIFY(fillShiftForm({{"countedCashField", QStringLiteral("about 5k")}}));
    QCOMPARE(formError(), QStringLiteral("Counted cash must be a number."));
    QVERIFY(!showsAnAmount());
    QVERIFY(fillShiftForm({{"countedCashField", QStringLiteral("5700")}}));

    QTRY_VERIFY(visibleDialog("shiftReportDialog") != nullptr);
    QDialog* report = visibleDialog("shiftReportDialog");
    QCOMPARE(report->findChild<QLabel*>("shift:Expected cash")->text(), money(expected, "₦"));
    QCOMPARE(report->findChild<QLabel*>("shift:Counted cash")->text(), money(5700, "₦"));
    QCOMPARE(report->findChild<QLabel*>("shift:Short")->text(), money(50, "₦"));
    QTRY_COMPARE(spooler->jobs().size(), 1);
    const std::string job = spooler->jobs().at(0).second.toStdString();
    QVERIFY(job.find("SHIFT REPORT") != std::string::npos);
    QVERIFY2(job.rfind("\x1B@Test Shop\n", 0) == 0, job.c_str());  // the business's name
    QVERIFY(job.find("Short:                 NGN 50.00") != std::string::npos);
    report->findChild<QPushButton*>("shiftReportClose")->click();
    QTRY_COMPARE(status->text(), QStringLiteral("No shift open"));
  }

  // Signed in on a till where another cashier's shift is open, the user is asked once per
  // sign-in whether to continue it or close it first.
  void aShiftLeftOpenByAnotherCashierIsHandedOver() {
    TillFixture till;
    till.runSetup();
    AppState& state = till.signIn(QStringLiteral("FRONT_DESK"));
    runTask(state.api()->openShift({{"openingFloat", 3000}}));
    const QString cashier = state.user()->name;

    test_support::DialogAnswers answers;
    till.signIn(QStringLiteral("SUPERVISOR"));
    answers.confirmNext(false);
    {
      SellScreen screen(state);
      screen.show();
      QTRY_COMPARE(answers.questions().size(), 1);
      const dialogs::Question& asked = answers.questions().at(0);
      QCOMPARE(asked.title, cashier + QStringLiteral("'s shift is open"));
      QVERIFY(asked.text.startsWith(cashier +
                                    QStringLiteral("'s shift has been open on this till since ")));
      QCOMPARE(asked.confirmLabel, QStringLiteral("Close it first"));
      QCOMPARE(asked.cancelLabel, QStringLiteral("Continue it"));
      QTRY_COMPARE(screen.findChild<QLabel*>("shiftStatus")->text(), QStringLiteral("Shift open"));
    }
    {
      // The same sign-in, back on the sell screen: not asked again.
      SellScreen screen(state);
      screen.show();
      QTRY_COMPARE(screen.findChild<QLabel*>("shiftStatus")->text(), QStringLiteral("Shift open"));
      QTest::qWait(100);
      QCOMPARE(answers.questions().size(), 1);
    }

    till.signIn(QStringLiteral("ADMIN"));
    answers.confirmNext(true);
    SellScreen screen(state);
    screen.show();
    QTRY_COMPARE(answers.questions().size(), 2);
    QVERIFY(fillShiftForm({{"countedCashField", QStringLiteral("3000")}}));
    QTRY_VERIFY(visibleDialog("shiftReportDialog") != nullptr);
    QCOMPARE(visibleDialog("shiftReportDialog")->findChild<QLabel*>("shift:Over/short")->text(),
             money(0, "₦"));
    visibleDialog("shiftReportDialog")->findChild<QPushButton*>("shiftReportClose")->click();
    QTRY_COMPARE(screen.findChild<QLabel*>("shiftStatus")->text(), QStringLiteral("No shift open"));
    QVERIFY(runTask(state.api()->currentShift())["shift"].is_null());

    // A shift of one's own is no question.
    runTask(state.api()->openShift({{"openingFloat", 100}}));
    SellScreen again(state);
    again.show();
    QTRY_COMPARE(again.findChild<QLabel*>("shiftStatus")->text(), QStringLiteral("Shift open"));
    QTest::qWait(100);
    QCOMPARE(answers.questions().size(), 2);
  }

  void aRequiredShiftIsAskedForAsTheScreenOpens() {
    TillFixture till;
    till.runSetup();
    till.updateSettings({{"requireOpenShift", true}});
    AppState& state = till.signIn(QStringLiteral("SUPERVISOR"));
    QTRY_VERIFY(state.settings() && state.settings()->requireOpenShift);
    SellScreen screen(state);
    screen.show();
    QTRY_VERIFY(visibleDialog("shiftForm") != nullptr);
    QCOMPARE(visibleDialog("shiftForm")->findChild<QLabel*>("shiftFormTitle")->text(),
             QStringLiteral("Open shift"));
    QVERIFY(fillShiftForm({{"openingFloatField", QStringLiteral("2000")}}));
    auto* panel = screen.findChild<QWidget*>("shiftPanel");
    QVERIFY(panel);
    QTRY_VERIFY(screen.findChild<QLabel*>("shiftStatus")->text().startsWith("Shift open"));
    const Json current = runTask(state.api()->currentShift());
    QCOMPARE(current["shift"]["openingFloat"].get<double>(), 2000.0);
  }
};

QTEST_MAIN(ShiftTest)
#include "shift_test.moc"
