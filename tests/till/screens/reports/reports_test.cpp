// The reports screen against the real server: today's z-report cards, the sales list with its
// date filter, the sale breakdown and voiding.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <httplib.h>
#include <orvanta/receipt_escpos.h>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <sqlite3.h>

#include <functional>
#include <mutex>

#include "api/api_client.h"
#include "screens/reports/reports_screen.h"
#include "screens/selling/return_dialog.h"
#include "services/receipt_printer.h"
#include "support/dialog_answers.h"
#include "support/forwarding_proxy.h"
#include "support/recording_spooler.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/app_badge.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"
#include "widgets/money_text.h"

using nlohmann::json;
using test_support::DialogAnswers;
using test_support::press;
using test_support::RecordingSpooler;
using test_support::TillFixture;

namespace {

// A server time as the till shows it: local, to the minute.
QString shownTime(const std::string& iso) {
  return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs)
      .toLocalTime()
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Runs one statement on the server's database; the server keeps running meanwhile (WAL).
void execSql(const std::string& path, const std::string& statement) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) qFatal("cannot open %s", path.c_str());
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    qFatal("%s: %s", statement.c_str(), error);
  sqlite3_close(db);
}

// A shop with one tracked product and two sales made through the API: one in cash, one by card.
struct Shop {
  TillFixture till;
  std::string bread;
  json cashSale;
  json cardSale;

  Shop() {
    const auto product = till.server().post("/api/products",
                                            {{"name", "Bread"},
                                             {"sellingPrice", 100.0},
                                             {"costPrice", 60.0},
                                             {"stockQty", 10},
                                             {"unlimitedStock", false}},
                                            till.ownerToken());
    bread = product.json["product"]["id"];
    cashSale = sell({{"items", {{{"productId", bread}, {"quantity", 2}}}},
                     {"paymentMethod", "CASH"},
                     {"amountTendered", 1000.0}});
    cardSale =
        sell({{"items", {{{"productId", bread}, {"quantity", 1}}}}, {"paymentMethod", "CARD"}});
  }

  json sell(const json& body) {
    const auto reply = till.server().post("/api/sales", body, till.ownerToken());
    if (reply.status != 201) qFatal("sale refused: %s", reply.body.c_str());
    return reply.json["sale"];
  }

  double stock() {
    const auto reply = till.server().get("/api/products", till.ownerToken());
    if (reply.status != 200) qWarning("products list: %d %s", reply.status, reply.body.c_str());
    for (const auto& p : reply.json["products"])
      if (p["id"] == bread) return p["stockQty"].get<double>();
    return -1;
  }
};

QString text(QWidget* parent, const char* name) {
  auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

QWidget* rowOf(const ReportsScreen& screen, const json& sale) {
  const QString id = QString::fromStdString(sale["id"].get<std::string>());
  for (QWidget* row : screen.saleRows())
    if (row->property("saleId").toString() == id) return row;
  return nullptr;
}

QString money(const json& amount) {
  return money(amount.get<double>(), QStringLiteral("₦"));
}

// A redraw's new rows are shown and laid out by the event loop a moment later; a click before
// that lands on whatever was drawn there. The wait is long because a loaded machine is slow to get
// there.
constexpr int kShowWait = 20000;

QPushButton* voidButtonOf(const ReportsScreen& screen, const json& sale) {
  QWidget* row = rowOf(screen, sale);
  return row ? row->findChild<QPushButton*>(QStringLiteral("voidButton")) : nullptr;
}

// The sale detail dialog the screen opened, once it is there.
QDialog* openDialog(ReportsScreen& screen) {
  return screen.findChild<QDialog*>(QStringLiteral("saleDetailDialog"));
}

// Opens the sale's detail, presses "Return items" and answers the return dialog.
QDialog* openReturnDialog(ReportsScreen& screen, const json& sale) {
  QTest::mouseClick(rowOf(screen, sale), Qt::LeftButton, {}, QPoint(10, 10));
  if (!QTest::qWaitFor([&] { return openDialog(screen) != nullptr; })) return nullptr;
  auto* button = openDialog(screen)->findChild<QPushButton*>(QStringLiteral("returnItemsButton"));
  if (!button) return nullptr;
  button->click();
  QDialog* dialog = nullptr;
  (void)QTest::qWaitFor([&] {
    dialog = screen.findChild<QDialog*>(QStringLiteral("returnDialog"));
    return dialog && dialog->isVisible();
  });
  return dialog;
}

// Cuts off the answer to the first return recorded after its headers, as a dropped connection
// would: the server did the work, the till never learns it. Every return request's
// Idempotency-Key is kept.
class FirstReturnAnswerDropper {
 public:
  void operator()(const httplib::Request& request, httplib::Response& response) {
    if (request.method != "POST" || !request.path.ends_with("/returns")) return;
    std::lock_guard lock(mutex_);
    returnKeys_ << QString::fromStdString(request.get_header_value("Idempotency-Key"));
    if (returnKeys_.size() == 1) test_support::cutOffAfterHeaders(response);
  }
  QStringList returnKeys() const {
    std::lock_guard lock(mutex_);
    return returnKeys_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList returnKeys_;
};

}  // namespace

class ReportsTest : public QObject {
  Q_OBJECT

 private slots:
  void todaysSalesShowInTheCardsAndTheList() {
    Shop shop;
    // One of the two loaves in the cash sale comes back.
    const auto returned = shop.till.server().post(
        "/api/sales/" + shop.cashSale["id"].get<std::string>() + "/returns",
        {{"items", {{{"saleLineId", shop.cashSale["items"][0]["id"]}, {"quantity", 1}}}},
         {"reason", "Stale"},
         {"refundMethod", "CASH"}},
        shop.till.ownerToken());
    QCOMPARE(returned.status, 201);
    const double refund = returned.json["return"]["refundTotal"].get<double>();
    QVERIFY(refund > 0);
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(screen.zReport().has_value());

    const double cash = shop.cashSale["total"].get<double>();
    const double card = shop.cardSale["total"].get<double>();
    QVERIFY(screen.findChild<QWidget*>(QStringLiteral("zReportCards"))->isVisible());
    QCOMPARE(text(&screen, "grossValue"), money(json(cash + card)));
    QCOMPARE(text(&screen, "cashValue"), money(shop.cashSale["total"]));
    QCOMPARE(text(&screen, "cardTransferValue"), money(shop.cardSale["total"]));
    QCOMPARE(text(&screen, "countsValue"), QStringLiteral("2 / 0"));
    QCOMPARE(text(&screen, "refundsValue"), QStringLiteral("1 · ") + money(json(refund)));
    QCOMPARE(text(&screen, "netValue"), money(json(cash + card - refund)));
    // The cards keep their 1.6 : 1 shape inside the scrolling page.
    const QWidget* grossCard =
        screen.findChild<QLabel*>(QStringLiteral("grossValue"))->parentWidget();
    QTRY_VERIFY(grossCard->height() > 0);
    QVERIFY(qAbs(grossCard->width() - grossCard->height() * 1.6) <= 2);

    QCOMPARE(text(&screen, "salesHeading"), QStringLiteral("Sales (2)"));
    QVERIFY(!screen.findChild<QLabel*>(QStringLiteral("noSales"))->isVisible());
    QCOMPARE(screen.saleRows().size(), 2);
    QWidget* row = rowOf(screen, shop.cashSale);
    QVERIFY(row);
    QCOMPARE(text(row, "saleTitle"), QStringLiteral("Owner · 1 item(s)"));
    QCOMPARE(text(row, "saleCreatedAt"), shownTime(shop.cashSale["createdAt"]));
    QCOMPARE(text(row, "paymentBadge"), QStringLiteral("CASH"));
    QCOMPARE(text(row, "saleTotal"), money(shop.cashSale["total"]));
    QVERIFY(!row->findChild<AppBadge*>(QStringLiteral("voidedBadge")));
    QVERIFY(rowOf(screen, shop.cardSale)->findChild<QPushButton*>(QStringLiteral("voidButton")));
  }

  void voidingAsksWhyThenRestoresStockAndMarksTheSale() {
    Shop shop;
    QCOMPARE(shop.stock(), 7.0);
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.saleRows().size(), 2);

    {
      DialogAnswers answers;
      // Declined: nothing is sent.
      answers.textNext(std::nullopt);
      QTRY_VERIFY_WITH_TIMEOUT(voidButtonOf(screen, shop.cashSale)->isVisible(), kShowWait);
      press(voidButtonOf(screen, shop.cashSale));
      QCOMPARE(answers.textQuestions().size(), 1);
      const dialogs::TextQuestion& asked = answers.textQuestions().at(0);
      QCOMPARE(asked.title, QStringLiteral("Void this sale?"));
      QCOMPARE(asked.text, QStringLiteral("Stock will be restored. The reason is kept with the "
                                          "sale and in the activity log."));
      QCOMPARE(asked.fieldLabel, QStringLiteral("Reason"));
      QCOMPARE(asked.confirmLabel, QStringLiteral("Void"));
      QTest::qWait(200);
      QCOMPARE(shop.stock(), 7.0);
      QVERIFY(!openDialog(screen));

      answers.textNext(QStringLiteral("Customer changed their mind"));
      QTRY_VERIFY_WITH_TIMEOUT(voidButtonOf(screen, shop.cashSale)->isVisible(), kShowWait);
      press(voidButtonOf(screen, shop.cashSale));
      QTRY_VERIFY(
          rowOf(screen, shop.cashSale) &&
          rowOf(screen, shop.cashSale)->findChild<AppBadge*>(QStringLiteral("voidedBadge")));
    }
    QWidget* voided = rowOf(screen, shop.cashSale);
    QCOMPARE(text(voided, "voidedBadge"), QStringLiteral("Voided"));
    QVERIFY(!voided->findChild<QPushButton*>(QStringLiteral("voidButton")));
    QVERIFY(rowOf(screen, shop.cardSale)->findChild<QPushButton*>(QStringLiteral("voidButton")));
    QCOMPARE(shop.stock(), 9.0);
    QCOMPARE(text(&screen, "countsValue"), QStringLiteral("1 / 1"));
    QCOMPARE(text(&screen, "grossValue"), money(shop.cardSale["total"]));
    QCOMPARE(text(&screen, "cashValue"), money(json(0.0)));
    const json logs = shop.till.server()
                          .get("/api/activity-log?action=SALE_VOIDED", shop.till.ownerToken())
                          .json["logs"];
    QCOMPARE(logs.size(), std::size_t{1});
    QVERIFY(
        logs[0]["metadata"].get<std::string>().ends_with(", reason: Customer changed their mind"));

    // The voided sale's row still opens its breakdown, which says who voided it and why.
    QTRY_VERIFY_WITH_TIMEOUT(voided->isVisible(), kShowWait);
    press(voided, QPoint(10, 10));
    QTRY_VERIFY(openDialog(screen));
    QVERIFY(text(openDialog(screen), "detail:Voided").startsWith(QStringLiteral("Owner · ")));
    QCOMPARE(text(openDialog(screen), "detail:Void reason"),
             QStringLiteral("Customer changed their mind"));
    openDialog(screen)->close();
    delete openDialog(screen);

    // The real question: "Void" stays off until a reason that is more than blanks is typed.
    QTRY_VERIFY_WITH_TIMEOUT(voidButtonOf(screen, shop.cardSale)->isVisible(), kShowWait);
    press(voidButtonOf(screen, shop.cardSale));
    QDialog* question = nullptr;
    QTRY_VERIFY((question = screen.findChild<QDialog*>(QStringLiteral("textQuestionDialog"))) &&
                question->isVisible());
    auto* confirm = question->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    QVERIFY(!confirm->isEnabled());
    auto* reason = question->findChild<QLineEdit*>(QStringLiteral("textQuestionField"));
    QTest::keyClicks(reason, QStringLiteral("   "));
    QVERIFY(!confirm->isEnabled());
    QTest::keyClick(reason, Qt::Key_Return);  // blanks are no reason
    QVERIFY(question->isVisible());
    QTest::keyClicks(reason, QStringLiteral("Wrong item  "));
    QVERIFY(confirm->isEnabled());
    QTest::keyClick(reason, Qt::Key_Return);
    QTRY_VERIFY(rowOf(screen, shop.cardSale) &&
                rowOf(screen, shop.cardSale)->findChild<AppBadge*>(QStringLiteral("voidedBadge")));
    const json sales = shop.till.server().get("/api/sales", shop.till.ownerToken()).json["sales"];
    for (const json& sale : sales)
      if (sale["id"] == shop.cardSale["id"]) QCOMPARE(sale["voidReason"], "Wrong item");
  }

  void aFailedVoidLeavesTheScreenAsItWas() {
    Shop shop;
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.saleRows().size(), 2);
    // Another till voids the sale first; this one's void is refused.
    const std::string id = shop.cardSale["id"];
    QCOMPARE(shop.till.server()
                 .post("/api/sales/" + id + "/void", json{{"reason", "Rung up twice"}},
                       shop.till.ownerToken())
                 .status,
             200);
    DialogAnswers answers;
    answers.textNext(QStringLiteral("Rung up twice"));
    QTRY_VERIFY_WITH_TIMEOUT(voidButtonOf(screen, shop.cardSale)->isVisible(), kShowWait);
    press(voidButtonOf(screen, shop.cardSale));
    QTest::qWait(300);
    QVERIFY(rowOf(screen, shop.cardSale)->findChild<QPushButton*>(QStringLiteral("voidButton")));
    QCOMPARE(text(&screen, "countsValue"), QStringLiteral("2 / 0"));
    QCOMPARE(shop.stock(), 8.0);
  }

  void theDateFilterNarrowsTheListButNotTheCards() {
    Shop shop;
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.saleRows().size(), 2);
    auto* from = screen.findChild<QPushButton*>(QStringLiteral("fromButton"));
    auto* to = screen.findChild<QPushButton*>(QStringLiteral("toButton"));
    auto* clear = screen.findChild<QPushButton*>(QStringLiteral("clearButton"));
    QCOMPARE(from->text(), QStringLiteral("From"));
    QCOMPARE(to->text(), QStringLiteral("To"));
    QVERIFY(!clear->isVisible());

    const QDate today = QDate::currentDate();
    DialogAnswers answers;
    // Cancelling the picker changes nothing.
    QTest::mouseClick(from, Qt::LeftButton);
    QCOMPARE(answers.dateRequests().size(), 1);
    QCOMPARE(answers.dateRequests().at(0).initial, today);
    QCOMPARE(answers.dateRequests().at(0).first, QDate(2020, 1, 1));
    QCOMPARE(answers.dateRequests().at(0).last, today.addDays(1));
    QCOMPARE(from->text(), QStringLiteral("From"));
    QVERIFY(!clear->isVisible());

    // From tomorrow: today's sales drop out of the list; the z-report still covers today.
    answers.dateNext(today.addDays(1));
    QTest::mouseClick(from, Qt::LeftButton);
    QCOMPARE(from->text(), ReportsScreen::_iso(today.addDays(1)));
    QVERIFY(clear->isVisible());
    QTRY_COMPARE(screen.saleRows().size(), 0);
    QCOMPARE(text(&screen, "salesHeading"), QStringLiteral("Sales (0)"));
    QVERIFY(screen.findChild<QLabel*>(QStringLiteral("noSales"))->isVisible());
    QCOMPARE(text(&screen, "countsValue"), QStringLiteral("2 / 0"));

    // The picker reopens on the date already set for that end.
    answers.dateNext(today);
    QTest::mouseClick(from, Qt::LeftButton);
    QCOMPARE(answers.dateRequests().last().initial, today.addDays(1));
    QTRY_COMPARE(screen.saleRows().size(), 2);

    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(from->text(), QStringLiteral("From"));
    QVERIFY(!clear->isVisible());

    // Up to yesterday: nothing; the ends are independent.
    answers.dateNext(today.addDays(-1));
    QTest::mouseClick(to, Qt::LeftButton);
    QCOMPARE(to->text(), ReportsScreen::_iso(today.addDays(-1)));
    QTRY_COMPARE(screen.saleRows().size(), 0);
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(screen.saleRows().size(), 2);
    QCOMPARE(to->text(), QStringLiteral("To"));
  }

  void theDetailDialogShowsTheWholeSale() {
    Shop shop;
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.saleRows().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(screen, shop.cashSale)->isVisible(), kShowWait);
    press(rowOf(screen, shop.cashSale), QPoint(10, 10));
    QTRY_VERIFY(openDialog(screen));
    QDialog* dialog = openDialog(screen);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->width(), 360);
    QCOMPARE(text(dialog, "saleCreatedAt"), shownTime(shop.cashSale["createdAt"]));
    QCOMPARE(text(dialog, "saleCashier"), QStringLiteral("Owner (EMP-001)"));
    const auto lines = dialog->findChildren<QWidget*>(QStringLiteral("saleLine"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(text(lines[0], "lineLabel"), QStringLiteral("2 × Bread"));
    QCOMPARE(text(lines[0], "lineTotal"), money(json(200.0)));
    QCOMPARE(text(dialog, "detail:Subtotal"), money(shop.cashSale["subtotal"]));
    QCOMPARE(text(dialog, "detail:Discount"), money(json(0.0)));
    QCOMPARE(text(dialog, "detail:Tax"), money(shop.cashSale["taxAmount"]));
    QCOMPARE(text(dialog, "detail:Total"), money(shop.cashSale["total"]));
    QCOMPARE(text(dialog, "detail:Payment"), QStringLiteral("CASH"));
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("detail:Prescription ref")));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!openDialog(screen));
  }

  // The sale's receipt number in the list and the detail; "Reprint receipt" prints the receipt
  // again on the default printer, marked as a copy, without opening the drawer.
  void aSaleIsFoundByItsNumberAndReprintedAsACopy() {
    Shop shop;
    shop.till.server().post(
        "/api/printers",
        {{"name", "Counter"}, {"type", "USB"}, {"address", "XP-58"}, {"isDefault", true}},
        shop.till.ownerToken());
    auto spooler = std::make_shared<RecordingSpooler>();
    QTemporaryDir logDir;
    orvanta::receiptPrinterSetup() = {spooler, logDir.path(), std::chrono::milliseconds(8000)};
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_COMPARE(screen.saleRows().size(), 2);
    QCOMPARE(text(rowOf(screen, shop.cashSale), "saleReceiptNumber"), QStringLiteral("INV-000001"));
    QCOMPARE(text(rowOf(screen, shop.cardSale), "saleReceiptNumber"), QStringLiteral("INV-000002"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(screen, shop.cashSale)->isVisible(), kShowWait);
    press(rowOf(screen, shop.cashSale), QPoint(10, 10));
    QTRY_VERIFY(openDialog(screen));
    QDialog* dialog = openDialog(screen);
    QCOMPARE(text(dialog, "saleReceiptNumber"), QStringLiteral("Receipt INV-000001"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("reprintButton")),
                      Qt::LeftButton);
    QTRY_COMPARE(spooler->jobs().size(), 1);
    const QByteArray job = spooler->jobs().at(0).second;
    QVERIFY2(job.contains("*** COPY ***\n") && job.contains("Receipt: INV-000001\n") &&
                 job.contains("Paid in cash\n"),
             job.constData());
    QVERIFY(job.endsWith(QByteArray("\x1D\x56\x00", 3)));  // cut, and no drawer kick
    QTRY_VERIFY(currentNotice(&screen) != nullptr);
    QCOMPARE(currentNotice(&screen)->text(), QStringLiteral("Receipt reprinted (marked COPY)."));
  }

  // Returns from the sale detail: the dialog shows the refund the server then records, the
  // refunds of a sale returned in two steps add up to its total, a refusal stays in the dialog,
  // and the refund receipt goes to the default printer.
  void returningItemsRefundsTheirShareAndPrintsARefundReceipt() {
    Shop shop;
    shop.till.updateSettings({{"taxRate", 7.5}});
    const json sale = shop.sell({{"items", {{{"productId", shop.bread}, {"quantity", 3}}}},
                                 {"discountAmount", 10.0},
                                 {"consumptionCharge", 50.0},
                                 {"paymentMethod", "CARD"}});
    shop.till.server().post(
        "/api/printers",
        {{"name", "Counter"}, {"type", "USB"}, {"address", "XP-58"}, {"isDefault", true}},
        shop.till.ownerToken());
    auto spooler = std::make_shared<RecordingSpooler>();
    QTemporaryDir logDir;
    orvanta::receiptPrinterSetup() = {spooler, logDir.path(), std::chrono::milliseconds(8000)};
    ReportsScreen screen(shop.till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_COMPARE(screen.saleRows().size(), 3);
    DialogAnswers answers;

    QDialog* dialog = openReturnDialog(screen, sale);
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QComboBox*>("refundMethod")->currentText(), QStringLiteral("Card"));
    auto* quantity = dialog->findChild<QSpinBox*>("returnQuantity");
    QCOMPARE(quantity->maximum(), 3);
    auto* confirm = dialog->findChild<QPushButton*>("confirmReturnButton");
    // Nothing chosen, then no reason: refused in the dialog, nothing asked or sent.
    confirm->click();
    QCOMPARE(dialog->findChild<ErrorBanner*>("returnError")->message(),
             QStringLiteral("Choose at least one item to return."));
    quantity->setValue(1);
    dialog->findChild<QLineEdit*>("returnReason")->setText(QStringLiteral("   "));
    confirm->click();
    QCOMPARE(dialog->findChild<ErrorBanner*>("returnError")->message(),
             QStringLiteral("Enter a reason for the return."));
    QVERIFY(answers.questions().isEmpty());

    const QString firstRefund = text(dialog, "refundTotal");
    dialog->findChild<QLineEdit*>("returnReason")->setText(QStringLiteral("Stale"));
    auto* method = dialog->findChild<QComboBox*>("refundMethod");
    method->setCurrentIndex(method->findText(QStringLiteral("Cash")));
    answers.confirmNext(true);
    confirm->click();
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Refund ") + firstRefund + '?');
    QTRY_VERIFY(rowOf(screen, sale) &&
                rowOf(screen, sale)->findChild<AppBadge*>(QStringLiteral("returnsBadge")));
    QVERIFY(!rowOf(screen, sale)->findChild<QPushButton*>(QStringLiteral("voidButton")));
    QCOMPARE(shop.stock(), 5.0);  // 10 - 2 - 1 - 3 + 1

    const std::string path = "/api/sales/" + sale["id"].get<std::string>() + "/returns";
    json returns = shop.till.server().get(path, shop.till.ownerToken()).json["returns"];
    QCOMPARE(returns.size(), std::size_t{1});
    QCOMPARE(money(returns[0]["refundTotal"]), firstRefund);
    QCOMPARE(returns[0]["refundMethod"], "CASH");
    QTRY_COMPARE(spooler->jobs().size(), 1);
    const std::string job = spooler->jobs().at(0).second.toStdString();
    QVERIFY(job.find("*** REFUND ***") != std::string::npos);
    QVERIFY(job.find("Reason: Stale") != std::string::npos);
    QVERIFY(job.find("\x1B\x70") != std::string::npos);  // a cash refund opens the drawer

    // Someone else returns one more unit while the dialog is open: the server's refusal shows.
    dialog = openReturnDialog(screen, sale);
    QVERIFY(dialog);
    const std::string lineId = sale["items"][0]["id"];
    QCOMPARE(shop.till.server()
                 .post(path,
                       {{"items", {{{"saleLineId", lineId}, {"quantity", 1}}}},
                        {"reason", "Mouldy"},
                        {"refundMethod", "CARD"}},
                       shop.till.ownerToken())
                 .status,
             201);
    dialog->findChild<QSpinBox*>("returnQuantity")->setValue(2);
    dialog->findChild<QLineEdit*>("returnReason")->setText(QStringLiteral("Stale"));
    answers.confirmNext(true);
    dialog->findChild<QPushButton*>("confirmReturnButton")->click();
    QTRY_COMPARE(dialog->findChild<ErrorBanner*>("returnError")->message(),
                 QStringLiteral("Only 1 of this item can still be returned."));
    QVERIFY(dialog->isVisible());
    dialog->reject();
    QTRY_VERIFY(!screen.findChild<QDialog*>(QStringLiteral("returnDialog")));

    // The last unit settles the sale: the refunds add up to its total, charge included.
    dialog = openReturnDialog(screen, sale);
    QVERIFY(dialog);
    dialog->findChild<QSpinBox*>("returnQuantity")->setValue(1);
    dialog->findChild<QLineEdit*>("returnReason")->setText(QStringLiteral("Stale"));
    const QString lastRefund = text(dialog, "refundTotal");
    answers.confirmNext(true);
    dialog->findChild<QPushButton*>("confirmReturnButton")->click();
    QTRY_COMPARE(spooler->jobs().size(), 2);
    const std::string cardJob = spooler->jobs().at(1).second.toStdString();
    QVERIFY(cardJob.find("\x1B\x70") == std::string::npos);  // a card refund leaves it shut
    returns = shop.till.server().get(path, shop.till.ownerToken()).json["returns"];
    QCOMPARE(returns.size(), std::size_t{3});
    QVERIFY(lastRefund.startsWith(money(returns[2]["refundTotal"])));
    double refunded = 0;
    for (const json& r : returns) refunded += r["refundTotal"].get<double>();
    QCOMPARE(money(json(refunded)), money(sale["total"]));
    QCOMPARE(returns[2]["consumptionCharge"].get<double>(), 50.0);

    // Nothing is left to return: the detail no longer offers it.
    QTRY_VERIFY(!screen.findChild<QDialog*>(QStringLiteral("returnDialog")));
    QTest::mouseClick(rowOf(screen, sale), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY(openDialog(screen));
    QVERIFY(!openDialog(screen)->findChild<QPushButton*>(QStringLiteral("returnItemsButton")));
    orvanta::receiptPrinterSetup() = {};
  }

  // The first Confirm's answer is lost after the server recorded the return; the cashier sees
  // the failure and confirms again. The retry carries the same key, so the server hands
  // back the return it already holds: one refund, and the stock goes back once.
  void aConfirmRetriedAfterALostAnswerRefundsOnce() {
    Shop shop;
    QCOMPARE(shop.stock(), 7.0);
    FirstReturnAnswerDropper dropper;
    test_support::ForwardingProxy proxy(shop.till.server().port(), std::ref(dropper));
    ApiClient api(QStringLiteral("till-lost-answer"),
                  QString::fromStdString(shop.till.ownerToken()), proxy.baseUrl());
    const json sales = shop.till.server().get("/api/sales", shop.till.ownerToken()).json["sales"];
    json listed;
    for (const json& sale : sales)
      if (sale["id"] == shop.cashSale["id"]) listed = sale;
    QVERIFY(listed.is_object());
    ReturnDialog dialog(ReportSale::fromJson(listed), {}, QStringLiteral("₦"), &api);
    dialog.show();
    dialog.findChild<QSpinBox*>("returnQuantity")->setValue(1);
    dialog.findChild<QLineEdit*>("returnReason")->setText(QStringLiteral("Stale"));
    DialogAnswers answers;
    answers.confirmNext(true);
    answers.confirmNext(true);
    auto* confirm = dialog.findChild<QPushButton*>("confirmReturnButton");
    auto* error = dialog.findChild<ErrorBanner*>("returnError");

    // Enter in the reason goes on to the refund, as Confirm does.
    QTest::keyClick(dialog.findChild<QLineEdit*>("returnReason"), Qt::Key_Return);
    QCOMPARE(answers.questions().size(), 1);
    QTRY_VERIFY(!error->message().isEmpty());
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.answer().is_null());
    const std::string path = "/api/sales/" + shop.cashSale["id"].get<std::string>() + "/returns";
    QCOMPARE(shop.till.server().get(path, shop.till.ownerToken()).json["returns"].size(),
             std::size_t{1});

    QTRY_VERIFY(confirm->isEnabled());
    confirm->click();
    QTRY_VERIFY(!dialog.answer().is_null());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const json returns = shop.till.server().get(path, shop.till.ownerToken()).json["returns"];
    QCOMPARE(returns.size(), std::size_t{1});
    QCOMPARE(dialog.answer()["return"]["id"], returns[0]["id"]);
    QCOMPARE(shop.stock(), 8.0);
    const QStringList keys = dropper.returnKeys();
    QCOMPARE(keys.size(), 2);
    QVERIFY(!keys.at(0).isEmpty());
    QCOMPARE(keys.at(1), keys.at(0));
  }

  // What the list holds decides the dialog's optional rows.
  void saleRecordsReadTheOptionalMembers_data() {
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("prescription");  // "<none>" when the row is absent
    QTest::addColumn<QString>("discount");
    QTest::newRow("no staff code, no prescription")
        << R"({"id":"s1","cashier":{"name":"Ada","staffCode":null},"discountAmount":-5})"
        << "Ada"
        << "<none>"
        << "₦5.00";
    QTest::newRow("empty prescription text")
        << R"({"id":"s2","cashier":{"name":"Ada","staffCode":"EMP-004"},"prescriptionRef":""})"
        << "Ada (EMP-004)"
        << ""
        << "₦0.00";
  }
  void saleRecordsReadTheOptionalMembers() {
    QFETCH(QString, sale);
    QFETCH(QString, cashier);
    QFETCH(QString, prescription);
    QFETCH(QString, discount);
    SaleDetailDialog dialog(ReportSale::fromJson(json::parse(sale.toStdString())),
                            QStringLiteral("₦"));
    QCOMPARE(text(&dialog, "saleCashier"), cashier);
    QCOMPARE(text(&dialog, "detail:Prescription ref"), prescription);
    QCOMPARE(text(&dialog, "detail:Discount"), discount);
  }

  // Half an hour after midnight the day just ended is still there to be closed.
  void theZReportCanBeTakenForAnEarlierDay() {
    TillFixture till(std::map<std::string, std::string>{{"ORVANTA_NOW", "2027-01-05T00:30:00"}});
    const auto product = till.server().post(
        "/api/products", {{"name", "Tea"}, {"sellingPrice", 100.0}, {"unlimitedStock", true}},
        till.ownerToken());
    QCOMPARE(product.status, 201);
    const auto sell = [&](int quantity) {
      const auto reply = till.server().post(
          "/api/sales",
          {{"items", {{{"productId", product.json["product"]["id"]}, {"quantity", quantity}}}},
           {"paymentMethod", "CARD"}},
          till.ownerToken());
      if (reply.status != 201) qFatal("sale refused: %s", reply.body.c_str());
      return reply.json["sale"];
    };
    const json evening = sell(3);
    const json night = sell(1);
    execSql(till.server().dbPath(), "UPDATE sales SET local_day = '2027-01-04' WHERE id = '" +
                                        evening["id"].get<std::string>() + "'");

    DialogAnswers answers;
    ReportsScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(screen.zReport().has_value());
    auto* dayButton = screen.findChild<QPushButton*>(QStringLiteral("zReportDayButton"));
    QVERIFY(dayButton);
    QCOMPARE(dayButton->text(), QStringLiteral("Today"));
    QCOMPARE(text(&screen, "grossLabel"), QStringLiteral("Today's gross sales"));
    QCOMPARE(text(&screen, "grossValue"), money(night["total"]));
    QVERIFY(!screen.findChild<QPushButton*>(QStringLiteral("zReportTodayButton"))->isVisible());
    // A shop that takes no room payments shows no line for them.
    QVERIFY(!screen.findChild<QLabel*>(QStringLiteral("bookingsValue"))->isVisible());

    answers.dateNext(QDate(2027, 1, 4));
    dayButton->click();
    QTRY_COMPARE(text(&screen, "grossValue"), money(evening["total"]));
    QCOMPARE(text(&screen, "grossLabel"), QStringLiteral("Gross sales — 2027-01-04"));
    QCOMPARE(text(&screen, "countsValue"), QStringLiteral("1 / 0"));
    QCOMPARE(dayButton->text(), QStringLiteral("2027-01-04"));
    QCOMPARE(answers.dateRequests().size(), 1);
    QCOMPARE(answers.dateRequests().at(0).first, QDate(2020, 1, 1));
    // The sales list keeps its own filter.
    QCOMPARE(screen.saleRows().size(), 2);

    auto* today = screen.findChild<QPushButton*>(QStringLiteral("zReportTodayButton"));
    QTRY_VERIFY(today->isVisible());
    today->click();
    QTRY_COMPARE(text(&screen, "grossValue"), money(night["total"]));
    QCOMPARE(text(&screen, "grossLabel"), QStringLiteral("Today's gross sales"));
    QCOMPARE(dayButton->text(), QStringLiteral("Today"));
  }

  // A hotel's room payments are a line of their own and count in the net takings.
  void roomPaymentsShowInTheZReport() {
    TillFixture till;
    till.runSetup(QStringLiteral("Corner Hotel"), QStringLiteral("HOTEL"));
    const auto room = till.server().post("/api/rooms", {{"name", "Suite"}, {"ratePerNight", 15000}},
                                         till.ownerToken());
    QCOMPARE(room.status, 201);
    const auto booked = till.server().post("/api/reservations",
                                           {{"roomId", room.json["room"]["id"]},
                                            {"guestName", "Ngozi"},
                                            {"checkIn", "2026-04-01"},
                                            {"checkOut", "2026-04-03"},
                                            {"totalAmount", 30000},
                                            {"paymentMethod", "CASH"}},
                                           till.ownerToken());
    QCOMPARE(booked.status, 201);
    ReportsScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(screen.zReport().has_value());
    QCOMPARE(text(&screen, "bookingsValue"), QStringLiteral("1 · ₦30,000.00"));
    QVERIFY(screen.findChild<QLabel*>(QStringLiteral("bookingsValue"))->isVisible());
    QCOMPARE(text(&screen, "grossValue"), QStringLiteral("₦0.00"));
    QCOMPARE(text(&screen, "netValue"), QStringLiteral("₦30,000.00"));
  }

  void zReportTotalsMissingAMethodCountAsZero() {
    const ZReport report = ZReport::fromJson(json::parse(
        R"({"grossTotal":50,"totals":{"CASH":50},"transactionCount":1,"voidCount":0})"));
    QCOMPARE(report.cash, 50.0);
    QCOMPARE(report.cardAndTransfer, 0.0);
    QVERIFY_THROWS_EXCEPTION(RecordError, ZReport::fromJson(json::parse(R"({"grossTotal":"50"})")));
  }
};

QTEST_MAIN(ReportsTest)
#include "reports_test.moc"
