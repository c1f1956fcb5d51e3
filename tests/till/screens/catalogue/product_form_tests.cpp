#include <QTest>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "screens/catalogue/product_form.h"
#include "screens/common/pricing.h"

using nlohmann::json;

// Compares the JSON text, so that 1000.0 and 1000 are told apart.
#define JSON_IS(value, text) QCOMPARE(QString::fromStdString((value).dump()), QStringLiteral(text))

class ProductFormTests : public QObject {
  Q_OBJECT

 private slots:
  void suggestedPrice_data() {
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");  // "-" for no suggestion

    QTest::newRow("percent is a markup on cost") << "1000"
                                                 << "PERCENT"
                                                 << "20"
                                                 << "1200.00";
    QTest::newRow("flat adds the amount") << "1000"
                                          << "FLAT"
                                          << "20"
                                          << "1020.00";
    QTest::newRow("flat 150") << "1000"
                              << "FLAT"
                              << "150"
                              << "1150.00";
    QTest::newRow("manual keeps the typed price") << "1000"
                                                  << ""
                                                  << "20"
                                                  << "-";
    QTest::newRow("empty cost counts as 0") << ""
                                            << "FLAT"
                                            << "150"
                                            << "150.00";
    QTest::newRow("unreadable cost counts as 0") << "abc"
                                                 << "PERCENT"
                                                 << "20"
                                                 << "0.00";
    QTest::newRow("empty markup value keeps the price") << "1000"
                                                        << "PERCENT"
                                                        << ""
                                                        << "-";
    QTest::newRow("unreadable markup value keeps the price") << "1000"
                                                             << "FLAT"
                                                             << "1,5"
                                                             << "-";
    QTest::newRow("blanks around numbers") << " 250.5 "
                                           << "PERCENT"
                                           << " 10 "
                                           << "275.55";
    QTest::newRow("fractions round to two decimals") << "333.33"
                                                     << "PERCENT"
                                                     << "12.5"
                                                     << "375.00";
    QTest::newRow("negative markup is a discount") << "100"
                                                   << "FLAT"
                                                   << "-30"
                                                   << "70.00";
    QTest::newRow("infinity is not a number") << "1000"
                                              << "FLAT"
                                              << "inf"
                                              << "-";
  }
  void suggestedPrice() {
    QFETCH(QString, cost);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const auto markup = type.isEmpty() ? std::nullopt : std::optional<QString>(type);
    const auto price = catalogue::suggestedSellingPrice(cost, markup, value);
    QCOMPARE(price.value_or(QStringLiteral("-")), expected);
  }

  void readsTypedNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");  // "-" for not a number

    QTest::newRow("whole") << "1500"
                           << "1500";
    QTest::newRow("blanks and fraction") << " 12.5 "
                                         << "12.5";
    QTest::newRow("thousands") << "1,500"
                               << "1500";
    QTest::newRow("thousands and kobo") << "1,500.50"
                                        << "1500.5";
    QTest::newRow("millions") << "-2,000,000"
                              << "-2000000";
    QTest::newRow("a comma for the decimal point") << "1,5"
                                                   << "-";
    QTest::newRow("groups of two") << "1,50,000"
                                   << "-";
    QTest::newRow("a stray comma") << "1500,"
                                   << "-";
    QTest::newRow("a letter O for a zero") << "15O0"
                                           << "-";
    QTest::newRow("currency sign") << "₦1500"
                                   << "-";
    QTest::newRow("empty") << ""
                           << "-";
  }
  void readsTypedNumbers() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const std::optional<double> value = catalogue::readNumber(typed);
    QCOMPARE(value ? QString::number(*value, 'g', 12) : QStringLiteral("-"), expected);
  }

  // A price that does not read as a number is sent back to the user, never saved as 0.
  void bodyRefusesNumberFieldsThatAreNotNumbers_data() {
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("selling");
    QTest::addColumn<QString>("message");

    QTest::newRow("selling price") << "5"
                                   << "3"
                                   << "1000"
                                   << ""
                                   << "1.500,00"
                                   << "Selling price must be a number.";
    QTest::newRow("cost price") << "5"
                                << "3"
                                << "abc"
                                << ""
                                << "1500"
                                << "Cost price must be a number.";
    QTest::newRow("markup value") << "5"
                                  << "3"
                                  << "1000"
                                  << "20%"
                                  << "1200"
                                  << "Margin % must be a number.";
    QTest::newRow("stock") << "5"
                           << "x"
                           << "1000"
                           << ""
                           << "1500"
                           << "Stock quantity must be a number.";
    QTest::newRow("threshold, checked first") << "five"
                                              << "x"
                                              << "abc"
                                              << ""
                                              << "zero"
                                              << "Low-stock alert must be a number.";
  }
  void bodyRefusesNumberFieldsThatAreNotNumbers() {
    QFETCH(QString, threshold);
    QFETCH(QString, stock);
    QFETCH(QString, cost);
    QFETCH(QString, markup);
    QFETCH(QString, selling);
    QFETCH(QString, message);
    ProductForm form = ProductForm::blank();
    form.name = QStringLiteral("Rice");
    form.marginType = QStringLiteral("PERCENT");
    form.lowStockThreshold = threshold;
    form.stockQty = stock;
    try {
      productBody(form, {cost, markup, selling}, false);
      QFAIL("the body was built");
    } catch (const std::invalid_argument& refused) {
      QCOMPARE(QString::fromUtf8(refused.what()), message);
    }
  }

  void bodyTakesThousandsAndEmptyFields() {
    ProductForm form = ProductForm::blank();
    form.name = QStringLiteral("Rice");
    form.stockQty = QStringLiteral("1,200");
    form.lowStockThreshold = QString();
    form.marginType = QStringLiteral("FLAT");
    json body = productBody(form, {"", "", "1,500.50"}, false);
    JSON_IS(body["sellingPrice"], "1500.5");
    JSON_IS(body["costPrice"], "0.0");
    QVERIFY(body["marginValue"].is_null());  // a markup chosen but no value typed
    JSON_IS(body["stockQty"], "1200.0");
    JSON_IS(body["lowStockThreshold"], "0.0");

    // With unlimited stock the stock fields are off: what they hold cannot be put right.
    form.unlimitedStock = true;
    form.stockQty = QStringLiteral("x");
    body = productBody(form, {"1,000", "250", "1,250"}, false);
    JSON_IS(body["stockQty"], "0.0");
    JSON_IS(body["costPrice"], "1000.0");
    JSON_IS(body["marginValue"], "250.0");
  }

  void numberTexts() {
    QCOMPARE(catalogue::numberText(12), QStringLiteral("12.0"));
    QCOMPARE(catalogue::numberText(1500), QStringLiteral("1500.0"));
    QCOMPARE(catalogue::numberText(12.5), QStringLiteral("12.5"));
    QCOMPARE(catalogue::wholeNumberText(7.5), QStringLiteral("8"));
    QCOMPARE(catalogue::wholeNumberText(-2.5), QStringLiteral("-3"));
    QCOMPARE(catalogue::wholeNumberText(20000), QStringLiteral("20000"));
    QCOMPARE(catalogue::wholeNumberText(4.49), QStringLiteral("4"));
  }

  void expiry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");  // "!" when the text must be refused

    QTest::newRow("plain date is local midnight") << "2025-06-30"
                                                  << "2025-06-30T00:00:00.000";
    QTest::newRow("blanks around") << " 2025-06-30 "
                                   << "2025-06-30T00:00:00.000";
    QTest::newRow("local date and time") << "2025-06-30T14:05"
                                         << "2025-06-30T14:05:00.000";
    QTest::newRow("seconds and fraction") << "2025-06-30 14:05:09.1234"
                                          << "2025-06-30T14:05:09.123";
    QTest::newRow("utc kept") << "2025-06-30T00:00:00.000Z"
                              << "2025-06-30T00:00:00.000Z";
    QTest::newRow("offset converted to utc") << "2025-06-30T01:30:00+02:00"
                                             << "2025-06-29T23:30:00.000Z";
    QTest::newRow("compact negative offset") << "2025-06-30T22:00:00-0300"
                                             << "2025-07-01T01:00:00.000Z";
    QTest::newRow("leap day") << "2024-02-29"
                              << "2024-02-29T00:00:00.000";
    QTest::newRow("not a leap year") << "2025-02-29"
                                     << "!";
    QTest::newRow("month 13") << "2025-13-01"
                              << "!";
    QTest::newRow("day first") << "30-06-2025"
                               << "!";
    QTest::newRow("slashes") << "2025/06/30"
                             << "!";
    QTest::newRow("words") << "next week"
                           << "!";
    QTest::newRow("hour 25") << "2025-06-30T25:00"
                             << "!";
    QTest::newRow("trailing text") << "2025-06-30x"
                                   << "!";
  }
  void expiry() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    if (expected == QLatin1String("!")) {
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, expiryDateTimeFromTyped(typed));
    } else {
      QCOMPARE(expiryDateTimeFromTyped(typed), expected);
    }
  }

  void formFromProduct() {
    Product product;
    product.id = QStringLiteral("p1");
    product.name = QStringLiteral("Paracetamol");
    product.stockQty = 12;
    product.lowStockThreshold = 5;
    product.costPrice = 1500;
    product.sellingPrice = 1800.5;
    product.marginType = QStringLiteral("FLAT");
    product.expiryDate = QStringLiteral("2025-06-30T00:00:00.000Z");
    const ProductForm form = ProductForm::fromProduct(product);
    QCOMPARE(form.id, std::optional<QString>(QStringLiteral("p1")));
    QCOMPARE(form.barcode, QString());
    QCOMPARE(form.stockQty, QStringLiteral("12.0"));
    QCOMPARE(form.lowStockThreshold, QStringLiteral("5.0"));
    QCOMPARE(form.expiryDate, QStringLiteral("2025-06-30"));

    const PriceTexts prices = PriceTexts::of(product);
    QCOMPARE(prices.cost, QStringLiteral("1500.0"));
    QCOMPARE(prices.markupValue, QString());  // no stored markup value
    QCOMPARE(prices.selling, QStringLiteral("1800.5"));

    product.expiryDate = QStringLiteral("2025-6");
    QCOMPARE(ProductForm::fromProduct(product).expiryDate, QStringLiteral("2025-6"));
    QCOMPARE(ProductForm::blank(QStringLiteral("123")).lowStockThreshold, QStringLiteral("5"));
  }

  void bodyOutsidePharmacyDropsPharmacyFields() {
    ProductForm form = ProductForm::blank(QStringLiteral(" 6001 "));
    form.name = QStringLiteral("  Soap ");
    form.expiryDate = QStringLiteral("not a date");  // ignored outside a pharmacy
    form.batchNumber = QStringLiteral("B-1");
    form.prescriptionOnly = true;
    const json body = productBody(form, {"1000", "20", "1200.00"}, false);
    QCOMPARE(body.size(), std::size_t{15});
    JSON_IS(body["barcode"], "\"6001\"");
    JSON_IS(body["name"], "\"Soap\"");
    QVERIFY(body["categoryId"].is_null());
    JSON_IS(body["costPrice"], "1000.0");
    JSON_IS(body["sellingPrice"], "1200.0");
    QVERIFY(body["marginType"].is_null());
    QVERIFY(body["marginValue"].is_null());  // no markup chosen: the typed value is not sent
    JSON_IS(body["stockQty"], "0.0");        // an empty stock field is none in stock
    JSON_IS(body["lowStockThreshold"], "5.0");
    QVERIFY(body["expiryDate"].is_null());
    QVERIFY(body["batchNumber"].is_null());
    JSON_IS(body["prescriptionOnly"], "false");
    QVERIFY(body["imageUrl"].is_null());
  }

  void bodyInPharmacy() {
    ProductForm form = ProductForm::blank();
    form.name = QStringLiteral("Amoxicillin");
    form.marginType = QStringLiteral("PERCENT");
    form.expiryDate = QStringLiteral("2025-06-30");
    form.batchNumber = QStringLiteral("LOT 7 ");
    form.prescriptionOnly = true;
    form.unlimitedStock = true;
    form.stockQty = QStringLiteral("3");
    json body = productBody(form, {"", "", "50"}, true);
    QVERIFY(body["barcode"].is_null());
    QVERIFY(body["marginValue"].is_null());  // markup chosen but no value typed
    JSON_IS(body["expiryDate"], "\"2025-06-30T00:00:00.000\"");
    JSON_IS(body["batchNumber"], "\"LOT 7 \"");
    JSON_IS(body["prescriptionOnly"], "true");
    JSON_IS(body["stockQty"], "3.0");  // sent even while stock is unlimited

    body = productBody(form, {"", "7.5", "50"}, true);
    JSON_IS(body["marginValue"], "7.5");

    form.expiryDate = QStringLiteral("2025-02-30");
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, productBody(form, {}, true));
  }
};

QTEST_GUILESS_MAIN(ProductFormTests)
#include "product_form_tests.moc"
