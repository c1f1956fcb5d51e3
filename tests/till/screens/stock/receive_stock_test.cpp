// The Receive stock screen against the real server: a delivery made by scans, a search and typed
// figures raises stock and sets cost prices; refusals show the backend's words and store nothing;
// received deliveries open and save as PDF.
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "screens/stock/product_picker.h"
#include "screens/stock/receive_stock_screen.h"
#include "stock_test_support.h"
#include "support/dialog_answers.h"
#include "support/widget_driving.h"
#include "widgets/error_banner.h"

using namespace test_support;
using namespace stock_test;

namespace {

template <typename T = QWidget>
T* in(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

QWidget* lineOf(QWidget* screen, const std::string& productId) {
  for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("receiveLine")))
    if (row->isVisible() &&
        row->property("productId").toString() == QString::fromStdString(productId))
      return row;
  return nullptr;
}

// Rows drawn again linger hidden until the event loop deletes them.
QWidget* visibleDeliveryRow(QWidget* screen) {
  for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("deliveryRow")))
    if (row->isVisible()) return row;
  return nullptr;
}

}  // namespace

class ReceiveStockTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TillFixture> till_;
  std::unique_ptr<ReceiveStockScreen> screen_;
  std::string milk_, tea_, acme_;

  ReceiveStockScreen& open(const QString& role = QStringLiteral("DATA_ENTRY")) {
    screen_ = std::make_unique<ReceiveStockScreen>(till_->signIn(role));
    screen_->resize(1366, 900);
    screen_->show();
    if (!QTest::qWaitForWindowExposed(screen_.get())) qFatal("screen not shown");
    // Ready once the vendors and the catalogue are in.
    QTest::qWaitFor([this] {
      return screen_->vendors().size() == 1 && screen_->picker()->catalogue().size() == 3;
    });
    return *screen_;
  }

  void chooseVendor(const QString& name) {
    auto* combo = in<QComboBox>(screen_.get(), "receiveVendorCombo");
    combo->setCurrentIndex(combo->findText(name));
  }

 private slots:
  // One server for the whole run: only the last case stores anything. (Each server takes a few
  // seconds to stop while the catalogue's connection is kept open.)
  void initTestCase() {
    till_ = std::make_unique<TillFixture>();
    milk_ = product(
        *till_, {{"name", "Milk"}, {"barcode", "12345678"}, {"costPrice", 60.0}, {"stockQty", 10}});
    tea_ = product(
        *till_,
        {{"name", "Green tea"}, {"barcode", "87654321"}, {"costPrice", 30.0}, {"stockQty", 5}});
    product(*till_, {{"name", "Gift wrap"}, {"barcode", "55556666"}, {"unlimitedStock", true}});
    acme_ = vendor(*till_, "Acme Foods");
  }
  void cleanup() { screen_.reset(); }
  void cleanupTestCase() { till_.reset(); }

  // A refused delivery keeps every line on screen and stores nothing.
  void refusalsShowTheServersTextAndStoreNothing_data() {
    QTest::addColumn<bool>("withVendor");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("error");
    QTest::newRow("no vendor") << false << "3"
                               << "60"
                               << "Choose the vendor of this delivery.";
    QTest::newRow("zero quantity") << true << "0"
                                   << "60"
                                   << "Line 1: quantity received must be more than 0.";
    QTest::newRow("negative cost") << true << "3"
                                   << "-5"
                                   << "Line 1: unit cost must be more than 0.";
    QTest::newRow("cost not a number") << true << "3"
                                       << ""
                                       << "Line 1: unit cost must be a number.";
  }
  void refusalsShowTheServersTextAndStoreNothing() {
    QFETCH(bool, withVendor);
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(QString, error);
    Scanner scanner;
    ReceiveStockScreen& screen = open(QStringLiteral("SUPERVISOR"));
    if (withVendor) chooseVendor(QStringLiteral("Acme Foods"));
    scanner.scan(&screen, QStringLiteral("12345678"));
    QTRY_VERIFY(lineOf(&screen, milk_));
    typeInto(in<QLineEdit>(lineOf(&screen, milk_), "lineQuantityField"), quantity);
    typeInto(in<QLineEdit>(lineOf(&screen, milk_), "lineCostField"), cost);
    click(&screen, "receiveButton");
    QTRY_COMPARE(in<ErrorBanner>(&screen, "errorBanner")->message(), error);
    QVERIFY(!screen.isReceiving());
    QCOMPARE(screen.lines().size(), 1);
    QCOMPARE(screen.lines().at(0).quantity, quantity);
    QCOMPARE(stored(*till_, milk_)["stockQty"].get<double>(), 10.0);
    QCOMPARE(stored(*till_, milk_)["costPrice"].get<double>(), 60.0);
    QCOMPARE(
        till_->server().get("/api/stock/deliveries", till_->ownerToken()).json["deliveries"].size(),
        0u);
  }

  void unknownAndUnlimitedCodesAreNamed() {
    Scanner scanner;
    ReceiveStockScreen& screen = open();
    scanner.scan(&screen, QStringLiteral("99990000"));
    QTRY_COMPARE(text(&screen, "pickerStatus"),
                 QStringLiteral("No product has the barcode \"99990000\"."));
    scanner.scan(&screen, QStringLiteral("55556666"));
    QTRY_COMPARE(text(&screen, "pickerStatus"),
                 QStringLiteral("Gift wrap has unlimited stock; its stock is not kept."));
    QVERIFY(screen.lines().isEmpty());
  }

  void aTwoLineDeliveryByScanSearchAndTypedFigures() {
    Scanner scanner;
    ReceiveStockScreen& screen = open();
    chooseVendor(QStringLiteral("Acme Foods"));
    QLineEdit* invoice = in<QLineEdit>(&screen, "invoiceField");
    typeInto(invoice, QStringLiteral("INV-7"));

    // Two scans while the cursor is in the invoice field: one line of two, the field untouched.
    scanner.scan(&screen, QStringLiteral("12345678"));
    QTRY_COMPARE(screen.lines().size(), 1);
    scanner.scan(&screen, QStringLiteral("12345678"));
    QTRY_COMPARE(screen.lines().at(0).quantity, QStringLiteral("2"));
    QCOMPARE(invoice->text(), QStringLiteral("INV-7"));
    QCOMPARE(in<QLineEdit>(lineOf(&screen, milk_), "lineQuantityField")->text(),
             QStringLiteral("2"));
    QCOMPARE(in<QLineEdit>(lineOf(&screen, milk_), "lineCostField")->text(),
             QStringLiteral("60.00"));

    // The second by name; unlimited products are not offered.
    typeInto(in<QLineEdit>(&screen, "pickerSearchField"), QStringLiteral("t"));
    QList<QPushButton*> matches = screen.findChildren<QPushButton*>(QStringLiteral("pickerMatch"));
    QTRY_VERIFY(
        !(matches = screen.findChildren<QPushButton*>(QStringLiteral("pickerMatch"))).isEmpty());
    for (QPushButton* match : matches)
      QVERIFY(!match->text().contains(QStringLiteral("Gift wrap")));
    typeInto(in<QLineEdit>(&screen, "pickerSearchField"), QStringLiteral("green"));
    QPushButton* teaMatch = nullptr;
    QTRY_VERIFY((teaMatch = in<QPushButton>(&screen, "pickerMatch")) && teaMatch->isVisible());
    press(teaMatch);
    QTRY_VERIFY(lineOf(&screen, tea_));
    typeInto(in<QLineEdit>(lineOf(&screen, tea_), "lineQuantityField"), QStringLiteral("12"));
    typeInto(in<QLineEdit>(lineOf(&screen, tea_), "lineCostField"), QStringLiteral("25"));
    QCOMPARE(text(lineOf(&screen, tea_), "lineTotal"), QStringLiteral("₦300.00"));
    QCOMPARE(text(&screen, "receiveTotal"), QStringLiteral("2 line(s) · Total cost ₦420.00"));

    click(&screen, "receiveButton");
    QTRY_COMPARE(screen.deliveries().size(), 1);
    QVERIFY(screen.lines().isEmpty());
    QCOMPARE(invoice->text(), QString());
    QCOMPARE(stored(*till_, milk_)["stockQty"].get<double>(), 12.0);
    QCOMPARE(stored(*till_, milk_)["costPrice"].get<double>(), 60.0);
    QCOMPARE(stored(*till_, tea_)["stockQty"].get<double>(), 17.0);
    QCOMPARE(stored(*till_, tea_)["costPrice"].get<double>(), 25.0);  // the last cost paid

    QWidget* row = nullptr;
    QTRY_VERIFY((row = visibleDeliveryRow(&screen)));
    QCOMPARE(text(row, "deliveryVendor"), QStringLiteral("Acme Foods"));
    QCOMPARE(text(row, "deliveryLines"), QStringLiteral("2 lines"));
    QCOMPARE(text(row, "deliveryTotal"), QStringLiteral("₦420.00"));
    QVERIFY(text(row, "deliveryWho").endsWith(QStringLiteral(" · invoice INV-7")));

    // Opened: its lines as stored.
    click(row, "openDeliveryButton");
    QDialog* detail = nullptr;
    QTRY_VERIFY((detail = in<QDialog>(&screen, "deliveryDialog")) && detail->isVisible());
    QList<QWidget*> lines = detail->findChildren<QWidget*>(QStringLiteral("deliveryLine"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(text(lines[0], "lineName"), QStringLiteral("Milk"));
    QCOMPARE(text(lines[0], "lineQuantity"), QStringLiteral("2"));
    QCOMPARE(text(lines[1], "lineCost"), QStringLiteral("₦25.00"));
    QCOMPARE(text(detail, "deliveryDialogTotal"), QStringLiteral("Total cost ₦420.00"));
    // Saved from the open delivery, the same note.
    {
      QTemporaryDir folder;
      const QString path = folder.filePath(QStringLiteral("from-dialog.pdf"));
      DialogAnswers answers;
      answers.saveNext(path);
      click(detail, "deliveryDialogPdfButton");
      QTRY_VERIFY(QFile::exists(path));
      QTRY_COMPARE(text(&screen, "deliveryMessage"), QStringLiteral("Saved to ") + path);
    }
    click(detail, "deliveryDialogCloseButton");
    QTRY_VERIFY(!in<QDialog>(&screen, "deliveryDialog") ||
                !in<QDialog>(&screen, "deliveryDialog")->isVisible());

    // Printed: the server's A4 PDF, saved where the user chose.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("note.pdf"));
    DialogAnswers answers;
    answers.saveNext(path);
    // The list was drawn again for the message: its row is a new one.
    QTRY_VERIFY((row = visibleDeliveryRow(&screen)));
    click(row, "deliveryPdfButton");
    QTRY_COMPARE(text(&screen, "deliveryMessage"), QStringLiteral("Saved to ") + path);
    QCOMPARE(answers.saveRequests().at(0).suggestedName.left(9), QStringLiteral("delivery-"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.read(5) == "%PDF-");
  }
};

QTEST_MAIN(ReceiveStockTest)
#include "receive_stock_test.moc"
