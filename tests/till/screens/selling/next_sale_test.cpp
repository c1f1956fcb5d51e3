// From one customer to the next on the sell screen: every new cart starts on cash, a free sale
// needs no tendered amount, and what is scanned while the sale-complete dialog shows starts the
// next cart.

#include "sell_driving.h"

using Json = nlohmann::json;
using test_support::SellDriving;

class NextSaleTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SellDriving> sell_;
  Json tea_, milk_;

  SellDriving& sell() { return *sell_; }

 private slots:
  void init() {
    sell_ = std::make_unique<SellDriving>();
    tea_ = sell().product("Tea", 300, "4400");
    milk_ = sell().product("Milk", 800, "12345678");
    sell().openScreen(2);
  }
  void cleanup() { sell_.reset(); }

  void theNextCartStartsOnCash_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("card") << "Card";
    QTest::newRow("transfer") << "Transfer";
    QTest::newRow("split") << "Split";
  }
  void theNextCartStartsOnCash() {
    QFETCH(QString, method);
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    sell().choose("paymentMethod", method);
    if (method == QLatin1String("Split")) {
      // A new split is a cash part and a card part: 100 by card, the rest in cash.
      QTRY_COMPARE(sell().screen().findChildren<QWidget*>("splitPart").size(), 2);
      const auto amounts = sell().screen().findChildren<QLineEdit*>("partAmount");
      for (int i = 0; i < 2; ++i) {
        amounts[i]->setFocus();
        QTest::keyClicks(amounts[i], i == 0 ? "200" : "100");
      }
      QTRY_VERIFY(sell().cart().splitStanding().covers);
    }
    QVERIFY(sell().charge());
    QVERIFY(sell().startNewSale());
    QCOMPARE(sell().cart().paymentMethod, QString("CASH"));
    QVERIFY(sell().cart().payments.isEmpty());
    QCOMPARE(sell().find<QComboBox>("paymentMethod")->currentText(), QString("Cash"));
    QTRY_VERIFY(sell().find<QWidget>("tenderedField")->isVisible());

    // The next customer pays cash and the sale is stored as cash.
    sell().scan(QStringLiteral("12345678"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    sell().typeInto("tenderedField", QStringLiteral("1000"));
    QVERIFY(sell().charge());
    QVERIFY(sell().startNewSale());
    const Json sales = sell().sales();
    QCOMPARE(sales.size(), 2u);
    QVERIFY2(sales[0]["paymentMethod"] == "CASH", sales[0].dump().c_str());
    QCOMPARE(sales[0]["total"].get<double>(), 800.0);
  }

  // A sale that comes to nothing is charged in cash without a tendered amount, as the backend
  // takes it; anything above nothing still needs one.
  void aFreeSaleNeedsNoTenderedAmount() {
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    QTest::mouseClick(sell().find<QPushButton>("chargeButton"), Qt::LeftButton);
    QCOMPARE(sell().errorText(), QString("Amount tendered is less than the total due."));
    sell().typeInto("discountField", QStringLiteral("300"));
    QCOMPARE(sell().cart().total(), 0.0);
    QVERIFY(sell().cart().tenderedText.isEmpty());
    QVERIFY(sell().charge());
    QVERIFY(sell().startNewSale());
    const Json sales = sell().sales();
    QCOMPARE(sales.size(), 1u);
    QCOMPARE(sales[0]["total"].get<double>(), 0.0);
    QVERIFY2(sales[0]["paymentMethod"] == "CASH", sales[0].dump().c_str());
  }

  // Scans while the sale-complete dialog counts down go into the next customer's cart; the sale
  // just made keeps what it was charged with.
  void scansDuringSaleCompleteStartTheNextCart() {
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    sell().choose("paymentMethod", QStringLiteral("Card"));
    const QString firstKey = sell().cart().idempotencyKey;
    QVERIFY(sell().charge());
    sell().scan(QStringLiteral("12345678"));
    sell().scan(QStringLiteral("12345678"));
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 2);
    QVERIFY(sell().saleCompleteDialog() != nullptr);
    QVERIFY(sell().startNewSale());

    QCOMPARE(sell().cart().lines.size(), 2);
    QCOMPARE(sell().cart().lines[0].product.id, QString::fromStdString(milk_["id"]));
    QCOMPARE(sell().cart().lines[0].quantity, 2);
    QCOMPARE(sell().cart().lines[1].product.id, QString::fromStdString(tea_["id"]));
    QVERIFY(sell().cart().idempotencyKey != firstKey);
    QTRY_COMPARE(sell().shownLineIds().size(), 2);
    QCOMPARE(sell().find<QPushButton>("chargeButton")->text(), QStringLiteral("Charge ₦1,900.00"));
    Json sales = sell().sales();
    QCOMPARE(sales.size(), 1u);
    QCOMPARE(sales[0]["total"].get<double>(), 300.0);

    sell().typeInto("tenderedField", QStringLiteral("2000"));
    QVERIFY(sell().charge());
    QVERIFY(sell().startNewSale());
    sales = sell().sales();
    QCOMPARE(sales.size(), 2u);
    QCOMPARE(sales[0]["total"].get<double>(), 1900.0);
    QVERIFY(sell().cart().isEmpty());
  }
};

QTEST_MAIN(NextSaleTest)
#include "next_sale_test.moc"
