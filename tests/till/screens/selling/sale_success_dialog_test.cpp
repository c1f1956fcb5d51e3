#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "fake_timers.h"
#include "screens/selling/sale_success_dialog.h"

using Json = nlohmann::json;

namespace {

Json cashReceipt() {
  return {{"tenantName", "Mama Put"},
          {"businessName", "Ignored"},
          {"companyPhone", "0800 000"},
          {"createdAt", "2025-03-14T09:26:53.589Z"},
          {"currencySymbol", "GH₵"},
          {"items",
           {{{"quantity", 3}, {"name", "Rice"}, {"lineTotal", 3750}},
            {{"quantity", 1.5}, {"name", "Beans"}, {"lineTotal", 499.99}}}},
          {"subtotal", 4249.99},
          {"discountAmount", 500},
          {"appliedDiscountRule", "Bulk buyer discount"},
          {"taxRate", 7.5},
          {"taxAmount", 281.25},
          {"receiptNumber", "INV-000123"},
          {"consumptionCharge", 100},
          {"total", 4131.24},
          {"paymentMethod", "CASH"},
          {"amountTendered", 5000},
          {"changeDue", 868.76},
          {"cashierName", "Ada"},
          {"cashierDailyTotal", 0},
          {"deviceId", "till-123456"},
          {"returnPolicy", "No refunds after 7 days."}};
}

// Every label text of the dialog, top to bottom.
QStringList texts(const QWidget& dialog) {
  QStringList out;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) out << label->text();
  return out;
}

// label text -> value text of the totals rows, in order.
QList<QPair<QString, QString>> rows(const QWidget& dialog) {
  QList<QPair<QString, QString>> out;
  for (const QWidget* row : dialog.findChildren<QWidget*>("receiptRow")) {
    out.append(
        {row->findChild<QLabel*>("rowLabel")->text(), row->findChild<QLabel*>("rowValue")->text()});
  }
  return out;
}

}  // namespace

class SaleSuccessDialogTest : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<FakeTimers> timers_;

 private slots:
  void init() {
    timers_ = std::make_shared<FakeTimers>();
    SaleSuccessDialog::setTimerSource(timers_);
  }
  void cleanup() { SaleSuccessDialog::setTimerSource(nullptr); }

  void showsTheReceiptCopy() {
    SaleSuccessDialog dialog(cashReceipt());
    const auto all = texts(dialog);
    QVERIFY(all.contains("Sale complete"));
    QVERIFY(all.contains("Receipt INV-000123"));
    QVERIFY(all.contains("Paid in cash"));
    QCOMPARE(dialog.findChild<QLabel*>("receiptHeading")->text(), QString("Mama Put"));
    QVERIFY(all.contains("0800 000"));
    // The sale's time in local time, to the minute.
    QVERIFY(all.contains(QDateTime(QDate(2025, 3, 14), QTime(9, 26), Qt::UTC)
                             .toLocalTime()
                             .toString("yyyy-MM-dd HH:mm")));
    QVERIFY(all.contains("Cashier: Ada"));
    QVERIFY(all.contains("Sales today: GH₵0.00"));
    QVERIFY(all.contains("Device: till-123456"));
    QVERIFY(all.contains("No refunds after 7 days."));
    QVERIFY(all.contains("Powered by Orvanta"));

    const QList<QPair<QString, QString>> expected{
        {"3 × Rice", "GH₵3,750.00"},
        {"1.5 × Beans", "GH₵499.99"},
        {"Subtotal", "GH₵4,249.99"},
        {"Discount (Bulk buyer discount)", "-GH₵500.00"},  // off before VAT, as printed
        {"VAT (7.5%)", "GH₵281.25"},
        {"Consumption charge", "GH₵100.00"},
        {"Total", "GH₵4,131.24"},
        {"Tendered", "GH₵5,000.00"},
        {"Change", "GH₵868.76"},
    };
    QCOMPARE(rows(dialog), expected);
  }

  void leavesOutWhatTheSaleDoesNotHave() {
    const Json card = {{"tenantName", ""},
                       {"items", Json::array()},
                       {"total", 12.5},
                       {"paymentMethod", "CARD"},
                       {"transferBank", ""}};
    SaleSuccessDialog dialog(card);
    QCOMPARE(dialog.findChild<QLabel*>("receiptHeading")->text(), QString("Orvanta"));
    const QList<QPair<QString, QString>> expected{
        {"Subtotal", "₦0.00"}, {"VAT", "₦0.00"}, {"Total", "₦12.50"}};
    QCOMPARE(rows(dialog), expected);
    const auto all = texts(dialog);
    QVERIFY(all.contains("Cashier: "));
    QVERIFY(all.filter("Sales today").isEmpty());
    QVERIFY(all.filter("Device").isEmpty());
    QVERIFY(!dialog.findChild<QLabel*>("returnPolicy"));

    Json transfer = card;
    transfer["paymentMethod"] = "TRANSFER";
    transfer["transferBank"] = "Kuda";
    transfer["discountAmount"] = 20;
    transfer["appliedDiscountRule"] = nullptr;
    SaleSuccessDialog withBank(transfer);
    QCOMPARE(withBank.findChild<QLabel*>("paidBy")->text(), QString("Transfer — Kuda"));
    for (const auto& row : rows(withBank)) QVERIFY(row.first != QString("Bank"));
    QCOMPARE(dialog.findChild<QLabel*>("paidBy")->text(), QString("Paid by card"));
    QVERIFY(rows(withBank).contains(qMakePair(QString("Discount"), QString("-₦20.00"))));
  }

  void saysWhetherTheReceiptPrintedAndOffersToPrintAgain() {
    SaleSuccessDialog dialog(cashReceipt());
    auto* status = dialog.findChild<QLabel*>("printStatus");
    auto* again = dialog.findChild<QPushButton*>("printAgainButton");
    auto* button = dialog.findChild<QPushButton*>("newSaleButton");
    QSignalSpy asked(&dialog, &SaleSuccessDialog::printAgainRequested);
    dialog.show();
    dialog.showPrinting();
    QCOMPARE(status->text(), QString("Printing receipt…"));
    QVERIFY(!again->isVisible());

    dialog.showNotPrinted("Could not reach the printer at 10.0.0.9:9100", true);
    QCOMPARE(status->text(),
             QString("Receipt not printed: Could not reach the printer at 10.0.0.9:9100 — Print "
                     "again"));
    QVERIFY(again->isVisible());
    // The message stays until the cashier has seen it.
    timers_->advance(std::chrono::seconds(10));
    QVERIFY(dialog.isVisible());
    QCOMPARE(button->text(), QString("New sale"));
    again->click();
    QCOMPARE(asked.count(), 1);

    dialog.showPrinted(true);
    QCOMPARE(status->text(), QString("Receipt printed · drawer opened"));
    QVERIFY(!again->isVisible());
    dialog.showPrinted(false);
    QCOMPARE(status->text(), QString("Receipt printed"));
    button->click();
    QVERIFY(!dialog.isVisible());

    // A till without a printer says so and goes on closing by itself.
    SaleSuccessDialog noPrinter(cashReceipt());
    noPrinter.showNotPrinted("no receipt printer is set up", false);
    noPrinter.show();
    QCOMPARE(noPrinter.findChild<QLabel*>("printStatus")->text(),
             QString("Receipt not printed: no receipt printer is set up"));
    QVERIFY(!noPrinter.findChild<QPushButton*>("printAgainButton")->isVisible());
    timers_->advance(std::chrono::seconds(5));
    QVERIFY(!noPrinter.isVisible());
  }

  // Past midnight a night shift's running figure is the shift's, and says since when; a shift
  // of the same day keeps the cashier's daily figure.
  void aShiftFromYesterdayShowsItsOwnRunningFigure() {
    const auto shown = [](const QString& openedAt, const QString& soldAt) {
      Json receipt = cashReceipt();
      receipt["createdAt"] = soldAt.toStdString();
      receipt["cashierDailyTotal"] = 1200;
      receipt["shiftSalesTotal"] = 54000.5;
      receipt["shiftOpenedAt"] = openedAt.toStdString();
      SaleSuccessDialog dialog(receipt);
      return dialog.findChild<QLabel*>("salesSoFar")->text();
    };
    const auto local = [](int day, int hour, int minute) {
      return QDateTime(QDate(2027, 1, day), QTime(hour, minute)).toString(Qt::ISODateWithMs);
    };
    QCOMPARE(shown(local(4, 22, 0), local(5, 0, 40)),
             QString("Sales this shift (since yesterday 22:00): GH₵54,000.50"));
    QCOMPARE(shown(local(3, 22, 0), local(5, 0, 40)),
             QString("Sales this shift (since 2027-01-03 22:00): GH₵54,000.50"));
    QCOMPARE(shown(local(5, 0, 10), local(5, 0, 40)), QString("Sales today: GH₵1,200.00"));
    QCOMPARE(shown(QString(), local(5, 0, 40)), QString("Sales today: GH₵1,200.00"));
  }

  void countsDownAndClosesAfterFiveSeconds() {
    SaleSuccessDialog dialog(cashReceipt());
    auto* button = dialog.findChild<QPushButton*>("newSaleButton");
    dialog.show();
    QCOMPARE(button->text(), QString("New sale · closes in 5s"));
    for (int left = 4; left >= 1; --left) {
      timers_->advance(std::chrono::seconds(1));
      QCOMPARE(button->text(), QString("New sale · closes in %1s").arg(left));
      QVERIFY(dialog.isVisible());
    }
    timers_->advance(std::chrono::seconds(1));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(button->text(), QString("New sale · closes in 1s"));
    QCOMPARE(timers_->active(), std::size_t(0));
  }

  void theButtonClosesAtOnceAndNothingFiresLater() {
    SaleSuccessDialog dialog(cashReceipt());
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    timers_->advance(std::chrono::seconds(2));
    QTest::mouseClick(dialog.findChild<QPushButton*>("newSaleButton"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(timers_->active(), std::size_t(0));
    timers_->advance(std::chrono::seconds(10));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog.countdown(), 3);
  }

  void aClickOutsideCloses() {
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* dialog = new SaleSuccessDialog(cashReceipt(), &window);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(timers_->active(), std::size_t(0));
  }
};

QTEST_MAIN(SaleSuccessDialogTest)
#include "sale_success_dialog_test.moc"
