// Editing the cart's lines on the sell screen while the cursor is in them: removing any line,
// scanning or removing with a quantity field focused, and charging straight after an edit.
// Every move of the focus off a quantity field redraws the screen; none of these may find the
// rows half rebuilt.

#include "sell_driving.h"

using Json = nlohmann::json;
using test_support::SellDriving;

class CartLinesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SellDriving> sell_;
  Json tea_, milk_, rice_;

  SellDriving& sell() { return *sell_; }

  QString id(const Json& product) { return QString::fromStdString(product["id"]); }

  // Tea, Milk and Rice in the cart, in that order.
  void fillCart() {
    for (const char* code : {"4400", "12345678", "1001"}) sell().scan(QString::fromLatin1(code));
    QTRY_COMPARE(sell().cart().lines.size(), 3);
  }

  // The rows drawn are the cart's lines, in order, each with its quantity.
  void expectRowsMatchCart() {
    QStringList ids;
    for (const CartLine& line : sell().cart().lines) ids << line.product.id;
    QTRY_COMPARE(sell().shownLineIds(), ids);
    for (const CartLine& line : sell().cart().lines) {
      QWidget* row = nullptr;
      for (QWidget* candidate : sell().screen().findChildren<QWidget*>("cartLine"))
        if (candidate->isVisible() && candidate->property("productId") == line.product.id)
          row = candidate;
      QVERIFY(row);
      auto* quantity = row->findChild<QLineEdit*>("quantityField");
      if (!quantity->hasFocus()) QCOMPARE(quantity->text(), QString::number(line.quantity));
    }
  }

 private slots:
  void init() {
    sell_ = std::make_unique<SellDriving>();
    tea_ = sell().product("Tea", 300, "4400");
    milk_ = sell().product("Milk", 800, "12345678");
    rice_ = sell().product("Rice", 1250, "1001");
    sell().openScreen(3);
  }
  void cleanup() { sell_.reset(); }

  // Any line can go, by a click on its × or by Space on it, also with the cursor in another
  // line's quantity field.
  void anyLineCanBeRemoved_data() {
    QTest::addColumn<int>("removed");
    QTest::addColumn<bool>("bySpace");
    QTest::addColumn<int>("focusedQuantity");  // -1: none
    QTest::newRow("first, clicked") << 0 << false << -1;
    QTest::newRow("first, Space") << 0 << true << -1;
    QTest::newRow("middle, clicked") << 1 << false << -1;
    QTest::newRow("middle, Space") << 1 << true << -1;
    QTest::newRow("last, clicked") << 2 << false << -1;
    QTest::newRow("first while editing the last") << 0 << false << 2;
    QTest::newRow("middle while editing the first") << 1 << false << 0;
    QTest::newRow("the line being edited") << 1 << true << 1;
  }
  void anyLineCanBeRemoved() {
    QFETCH(int, removed);
    QFETCH(bool, bySpace);
    QFETCH(int, focusedQuantity);
    fillCart();
    const QList<Json> products{tea_, milk_, rice_};
    if (focusedQuantity >= 0) {
      QLineEdit* quantity = sell().quantityOf(products[focusedQuantity]);
      QVERIFY(sell().clickInto(quantity));
      QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(quantity, "4");  // taken when the cashier leaves the field
    }
    QPushButton* remove = sell().removeButtonOf(products[removed]);
    QVERIFY(remove);
    if (bySpace) {
      remove->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(remove->hasFocus());
      QTest::keyClick(remove, Qt::Key_Space);
    } else {
      QTest::mouseClick(remove, Qt::LeftButton);
    }
    QTRY_COMPARE(sell().cart().lines.size(), 2);
    QStringList left;
    for (int i = 0; i < 3; ++i)
      if (i != removed) left << id(products[i]);
    QStringList inCart;
    for (const CartLine& line : sell().cart().lines) inCart << line.product.id;
    QCOMPARE(inCart, left);
    if (focusedQuantity >= 0 && focusedQuantity != removed) {
      const auto edited = left.indexOf(id(products[focusedQuantity]));
      QCOMPARE(sell().cart().lines[edited].quantity, 4);
    }
    expectRowsMatchCart();
    double subtotal = 0;
    for (int i = 0; i < 3; ++i) {
      if (i == removed) continue;
      subtotal += products[i]["sellingPrice"].get<double>() * (i == focusedQuantity ? 4 : 1);
    }
    QCOMPARE(sell().cart().subtotal(), subtotal);

    // The screen goes on as before: the rest can go too, and a scan adds again.
    while (!sell().cart().lines.isEmpty()) {
      const QString first = sell().cart().lines[0].product.id;
      QPushButton* next = nullptr;
      for (const Json& product : products)
        if (id(product) == first) next = sell().removeButtonOf(product);
      QVERIFY(next);
      QTest::mouseClick(next, Qt::LeftButton);
      QTRY_VERIFY(sell().cart().lines.isEmpty() || sell().cart().lines[0].product.id != first);
    }
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    expectRowsMatchCart();
  }

  // A scan while the cursor is in a quantity field adds the product; the typed quantity stays,
  // and so does the cursor.
  void aScanWhileEditingAQuantity() {
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    QLineEdit* quantity = sell().quantityOf(tea_);
    QVERIFY(sell().clickInto(quantity));
    QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(quantity, "3");
    sell().scan(QStringLiteral("12345678"));
    QTRY_COMPARE(sell().cart().lines.size(), 2);
    QCOMPARE(sell().cart().lines[1].product.id, id(milk_));
    QCOMPARE(sell().quantityOf(tea_), quantity);
    QVERIFY(quantity->hasFocus());
    QCOMPARE(quantity->text(), QString("3"));
    // The typed quantity is taken when the cashier finishes with the field.
    QTest::keyClick(quantity, Qt::Key_Return);
    QTRY_COMPARE(sell().cart().lines[0].quantity, 3);
    expectRowsMatchCart();

    // A quantity that does not read is left as typed until the cursor leaves; a scan then
    // still adds, and leaving shows the quantity in force.
    QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(quantity, "0");
    sell().scan(QStringLiteral("1001"));
    QTRY_COMPARE(sell().cart().lines.size(), 3);
    QCOMPARE(sell().cart().lines[0].quantity, 3);
    QVERIFY(sell().clickInto(sell().find<QLineEdit>("discountField")));
    QTRY_COMPARE(quantity->text(), QString("3"));
    expectRowsMatchCart();
  }

  // Charge pressed straight from a quantity field sells the quantity typed there.
  void chargeStraightAfterAnEdit() {
    sell().scan(QStringLiteral("4400"));
    sell().scan(QStringLiteral("12345678"));
    QTRY_COMPARE(sell().cart().lines.size(), 2);
    sell().choose("paymentMethod", QStringLiteral("Card"));
    QLineEdit* quantity = sell().quantityOf(tea_);
    QVERIFY(sell().clickInto(quantity));
    QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(quantity, "3");
    QVERIFY(sell().charge());
    const Json sales = sell().sales();
    QCOMPARE(sales.size(), 1u);
    QCOMPARE(sales[0]["total"].get<double>(), 3 * 300.0 + 800);
    QVERIFY(sell().startNewSale());
    QVERIFY(sell().cart().isEmpty());
    expectRowsMatchCart();
  }
};

QTEST_MAIN(CartLinesTest)
#include "cart_lines_test.moc"
