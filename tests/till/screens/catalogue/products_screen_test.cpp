// The products screen against the real server: the scan flow in both directions, the price
// suggestion, validation, the pharmacy fields, the photo, new categories, the rows and deletion.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "screens/catalogue/product_photo_tile.h"
#include "screens/catalogue/products_screen.h"
#include "screens/selling/product_card.h"
#include "screens/selling/sell_screen.h"
#include "screens/shell/app_shell.h"
#include "support/dialog_answers.h"
#include "support/red_png.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/app_badge.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"

using nlohmann::json;
using namespace test_support;

namespace {

void choose(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index < 0) qFatal("no entry %s", qPrintable(text));
  combo->setCurrentIndex(index);
}

void scan(ProductsScreen& screen, const QString& code) {
  typeInto(field(&screen, "scanField"), code);
  QTest::keyClick(field(&screen, "scanField"), Qt::Key_Return);
}

json products(TillFixture& till) {
  return till.server().get("/api/products", till.ownerToken()).json["products"];
}

json productNamed(TillFixture& till, const std::string& name) {
  for (const json& product : products(till))
    if (product["name"] == name) return product;
  return nullptr;
}

std::string createProduct(TillFixture& till, json body) {
  const auto reply = till.server().post("/api/products", body, till.ownerToken());
  if (reply.status != 201 && reply.status != 200)
    qFatal("product refused: %d %s", reply.status, reply.body.c_str());
  return reply.json["product"]["id"];
}

QWidget* rowNamed(const ProductsScreen& screen, const QString& name) {
  for (QWidget* row : screen.productRows())
    if (test_support::wholeText(row->findChild<QLabel*>(QStringLiteral("rowName"))) == name)
      return row;
  return nullptr;
}

}  // namespace

class ProductsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void unknownCodeOpensANewProductAndAKnownCodeReviewsIt() {
    TillFixture till;
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    QTRY_COMPARE(text(&screen, "productCount"), QStringLiteral("All products (0)"));
    QVERIFY(!child(&screen, "productForm")->isVisible());

    scan(screen, QStringLiteral("  6001234500017 "));
    QTRY_VERIFY(screen.form().has_value());
    QVERIFY(child(&screen, "productForm")->isVisible());
    QCOMPARE(text(&screen, "formTitle"), QStringLiteral("New product"));
    QCOMPARE(field(&screen, "barcodeField")->text(), QStringLiteral("6001234500017"));
    QCOMPARE(field(&screen, "thresholdField")->text(), QStringLiteral("5"));
    QCOMPARE(field(&screen, "sellingField")->text(), QString());
    QCOMPARE(text(&screen, "scanStatus"),
             QStringLiteral("Barcode \"6001234500017\" is new — fill in the details to add it."));
    QCOMPARE(screen.focusWidget(), field(&screen, "nameField"));
    QCOMPARE(field(&screen, "scanField")->text(), QString());

    typeInto(field(&screen, "nameField"), QStringLiteral("Bath soap"));
    typeInto(field(&screen, "stockField"), QStringLiteral("12"));
    typeInto(field(&screen, "costField"), QStringLiteral("1000"));
    choose(child<QComboBox>(&screen, "markupCombo"), QStringLiteral("% margin"));
    typeInto(field(&screen, "markupValueField"), QStringLiteral("20"));
    QCOMPARE(field(&screen, "sellingField")->text(), QStringLiteral("1200.00"));
    click(&screen, "saveProductButton");

    QTRY_VERIFY(!screen.form().has_value());
    QTRY_COMPARE(screen.productRows().size(), 1);
    QCOMPARE(field(&screen, "scanField")->text(), QString());
    QVERIFY(!child(&screen, "scanStatus")->isVisible());
    const json stored = productNamed(till, "Bath soap");
    QCOMPARE(stored["barcode"], json("6001234500017"));
    QCOMPARE(stored["sellingPrice"].get<double>(), 1200.0);
    QCOMPARE(stored["costPrice"].get<double>(), 1000.0);
    QCOMPARE(stored["marginType"], json("PERCENT"));
    QCOMPARE(stored["marginValue"].get<double>(), 20.0);
    QCOMPARE(stored["stockQty"].get<double>(), 12.0);
    QCOMPARE(stored["lowStockThreshold"].get<double>(), 5.0);

    scan(screen, QStringLiteral("6001234500017"));
    QTRY_COMPARE(screen.mode(), ProductsScreen::Mode::edit);
    QCOMPARE(text(&screen, "formTitle"), QStringLiteral("Review / update product"));
    QCOMPARE(text(&screen, "scanStatus"),
             QStringLiteral("Existing product found — review and update \"Bath soap\"."));
    QCOMPARE(field(&screen, "nameField")->text(), QStringLiteral("Bath soap"));
    QCOMPARE(field(&screen, "stockField")->text(), QStringLiteral("12.0"));
    QCOMPARE(field(&screen, "thresholdField")->text(), QStringLiteral("5.0"));
    QCOMPARE(field(&screen, "costField")->text(), QStringLiteral("1000.0"));
    QCOMPARE(child<QComboBox>(&screen, "markupCombo")->currentText(), QStringLiteral("% margin"));
    QCOMPARE(field(&screen, "markupValueField")->text(), QStringLiteral("20.0"));
    QCOMPARE(field(&screen, "sellingField")->text(), QStringLiteral("1200.0"));

    // The review saves as an update of the same product.
    typeInto(field(&screen, "sellingField"), QStringLiteral("1250"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    QCOMPARE(products(till).size(), 1u);
    QTRY_COMPARE(productNamed(till, "Bath soap")["sellingPrice"].get<double>(), 1250.0);

    // Blanks only: status and error cleared, nothing opened.
    scan(screen, QStringLiteral("   "));
    QTest::qWait(50);
    QVERIFY(!screen.form().has_value());
    QVERIFY(!child(&screen, "scanStatus")->isVisible());
  }

  // A scanner types into whatever has the focus: after a save or a cancel that is the scan
  // field again, so the next code scanned reaches it.
  void theNextScanAfterASaveOrACancelReachesTheScanField() {
    TillFixture till;
    createProduct(till, {{"name", "Tea"}, {"sellingPrice", 300}, {"barcode", "4400"}});
    // In the whole till, with the menu and the rest of the window around the screen.
    AppShell shell(till.signIn(QStringLiteral("DATA_ENTRY")));
    shell.resize(1024, 700);
    shell.show();
    shell.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    QTest::mouseClick(shell.findChild<QPushButton*>(QStringLiteral("nav:Products")),
                      Qt::LeftButton);
    auto* screen = qobject_cast<ProductsScreen*>(shell.currentScreen());
    QVERIFY(screen);
    QTRY_COMPARE(text(screen, "productCount"), QStringLiteral("All products (1)"));
    const auto scanThroughTheWindow = [&](const char* code) {
      for (const char* c = code; *c != '\0'; ++c) QTest::keyClick(shell.windowHandle(), *c);
      QTest::keyClick(shell.windowHandle(), Qt::Key_Return);
    };

    QTest::mouseClick(field(screen, "scanField"), Qt::LeftButton);
    scanThroughTheWindow("6001234500017");
    QTRY_VERIFY(screen->form().has_value());
    typeInto(field(screen, "nameField"), QStringLiteral("Bath soap"));
    typeInto(field(screen, "sellingField"), QStringLiteral("1200"));
    click(screen, "saveProductButton");
    QTRY_VERIFY(!screen->form().has_value());
    QTRY_COMPARE(screen->productRows().size(), 2);
    QCOMPARE(QApplication::focusWidget(), field(screen, "scanField"));
    scanThroughTheWindow("6001234500017");
    QTRY_COMPARE(screen->mode(), ProductsScreen::Mode::edit);
    QCOMPARE(field(screen, "nameField")->text(), QStringLiteral("Bath soap"));

    click(screen, "cancelButton");
    QVERIFY(!screen->form().has_value());
    QCOMPARE(QApplication::focusWidget(), field(screen, "scanField"));
    scanThroughTheWindow("6001234500024");
    QTRY_VERIFY(screen->form().has_value());
    QCOMPARE(field(screen, "barcodeField")->text(), QStringLiteral("6001234500024"));
  }

  // Sales made while the form is open stay sold; a figure typed into the stock field is a count.
  void aFormOpenDuringSalesKeepsTheirStock() {
    TillFixture till;
    createProduct(till, {{"barcode", "6001234500024"},
                         {"name", "Milk"},
                         {"sellingPrice", 500.0},
                         {"stockQty", 12.0},
                         {"lowStockThreshold", 2.0}});
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    QTRY_COMPARE(screen.productRows().size(), 1);
    scan(screen, QStringLiteral("6001234500024"));
    QTRY_COMPARE(screen.mode(), ProductsScreen::Mode::edit);
    QCOMPARE(field(&screen, "stockField")->text(), QStringLiteral("12.0"));

    const std::string id = productNamed(till, "Milk")["id"];
    const json cart = {{"items", {{{"productId", id}, {"quantity", 1}}}},
                       {"paymentMethod", "CARD"}};
    for (int sale = 0; sale < 2; ++sale) {
      QCOMPARE(till.server().post("/api/sales", cart, till.ownerToken()).status, 201);
    }

    typeInto(field(&screen, "nameField"), QStringLiteral("Milk 1L"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    QTRY_VERIFY(!productNamed(till, "Milk 1L").is_null());
    QCOMPARE(productNamed(till, "Milk 1L")["stockQty"].get<double>(), 10.0);
    QTRY_VERIFY(rowNamed(screen, QStringLiteral("Milk 1L")) != nullptr);

    scan(screen, QStringLiteral("6001234500024"));
    QTRY_VERIFY(screen.form().has_value());
    QCOMPARE(till.server().post("/api/sales", cart, till.ownerToken()).status, 201);
    typeInto(field(&screen, "stockField"), QStringLiteral("30"));
    click(&screen, "saveProductButton");

    QTRY_VERIFY(!screen.form().has_value());
    QTRY_COMPARE(productNamed(till, "Milk 1L")["stockQty"].get<double>(), 30.0);
  }

  void markupSuggestsThePriceUntilTheUserChoosesManual() {
    TillFixture till;
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    click(&screen, "addProductButton");
    QVERIFY(screen.form().has_value());
    auto* markup = child<QComboBox>(&screen, "markupCombo");
    QVERIFY(!child(&screen, "markupValueField")->isVisible());
    QVERIFY(!child(&screen, "suggestedNote")->isVisible());

    struct Step {
      const char* action;
      QString value;
      QString price;
      QString valueLabel;
    };
    const Step steps[] = {
        {"cost", "1000", "", ""},
        {"markup", "% margin", "", "Margin %"},
        {"value", "20", "1200.00", "Margin %"},
        {"markup", "Flat amount", "1020.00", "Markup amount"},
        {"price", "999", "999", "Markup amount"},  // typed over the suggestion
        {"markup", "Set price manually", "999", ""},
        {"cost", "2000", "999", ""},  // no markup: the typed price stays
        {"markup", "Flat amount", "2020.00", "Markup amount"},
        {"value", "150", "2150.00", "Markup amount"},
        {"cost", "", "150.00", "Markup amount"},
        {"value", "abc", "150.00", "Markup amount"},  // not a number: unchanged
    };
    for (const Step& step : steps) {
      const QString action = QString::fromLatin1(step.action);
      if (action == QLatin1String("cost")) typeInto(field(&screen, "costField"), step.value);
      if (action == QLatin1String("value"))
        typeInto(field(&screen, "markupValueField"), step.value);
      if (action == QLatin1String("price")) typeInto(field(&screen, "sellingField"), step.value);
      if (action == QLatin1String("markup")) choose(markup, step.value);
      const QString where = action + ' ' + step.value;
      QVERIFY2(field(&screen, "sellingField")->text() == step.price, qPrintable(where));
      const bool chosen = !step.valueLabel.isEmpty();
      QVERIFY2(child(&screen, "markupValueField")->isVisible() == chosen, qPrintable(where));
      QVERIFY2(child(&screen, "suggestedNote")->isVisible() == chosen, qPrintable(where));
      if (chosen) QCOMPARE(text(&screen, "markupValueFieldLabel"), step.valueLabel);
    }
  }

  void saveNeedsANameAndAPriceAndKeepsTheFormOnRefusal() {
    TillFixture till;
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    click(&screen, "addProductButton");
    auto* banner = child<ErrorBanner>(&screen, "errorBanner");
    QVERIFY(!banner->isVisible());

    QCOMPARE(screen.focusWidget(), field(&screen, "nameField"));
    typeInto(field(&screen, "nameField"), QStringLiteral("Rice 5kg"));
    click(&screen, "saveProductButton");
    QCOMPARE(banner->message(), QStringLiteral("Name and selling price are required."));
    QVERIFY(banner->isVisible());
    // The cursor goes to the missing price; typing there takes the error away.
    QCOMPARE(screen.focusWidget(), field(&screen, "sellingField"));
    QTest::keyClicks(field(&screen, "sellingField"), QStringLiteral("4"));
    QVERIFY(!banner->isVisible());

    typeInto(field(&screen, "nameField"), QStringLiteral("   "));
    typeInto(field(&screen, "sellingField"), QStringLiteral("4500"));
    click(&screen, "saveProductButton");
    QCOMPARE(banner->message(), QStringLiteral("Name and selling price are required."));
    QCOMPARE(screen.focusWidget(), field(&screen, "nameField"));
    QTest::qWait(100);
    QCOMPARE(products(till).size(), 0u);

    // The server's refusal lands in the banner with everything typed still there.
    createProduct(till, {{"name", "Old rice"}, {"barcode", "111"}, {"sellingPrice", 1.0}});
    typeInto(field(&screen, "nameField"), QStringLiteral("Rice 5kg"));
    typeInto(field(&screen, "barcodeField"), QStringLiteral("111"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!banner->message().isEmpty());
    QVERIFY(banner->message() != QStringLiteral("Name and selling price are required."));
    QVERIFY(screen.form().has_value());
    QCOMPARE(screen.focusWidget(), field(&screen, "barcodeField"));  // the code in use
    QCOMPARE(field(&screen, "nameField")->text(), QStringLiteral("Rice 5kg"));
    QCOMPARE(field(&screen, "sellingField")->text(), QStringLiteral("4500"));
    QTRY_VERIFY(child<QPushButton>(&screen, "saveProductButton")->isEnabled());
    QCOMPARE(child<QPushButton>(&screen, "saveProductButton")->text(),
             QStringLiteral("Save product"));

    click(&screen, "cancelButton");
    QVERIFY(!screen.form().has_value());
    QCOMPARE(products(till).size(), 1u);
  }

  void pricesTakeThousandsAndOtherTextIsRefused() {
    TillFixture till;
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    click(&screen, "addProductButton");
    auto* banner = child<ErrorBanner>(&screen, "errorBanner");
    typeInto(field(&screen, "nameField"), QStringLiteral("Rice 5kg"));
    typeInto(field(&screen, "costField"), QStringLiteral("1.200,00"));
    typeInto(field(&screen, "sellingField"), QStringLiteral("1,500"));
    click(&screen, "saveProductButton");
    QTRY_COMPARE(banner->message(), QStringLiteral("Cost price must be a number."));
    QCOMPARE(screen.focusWidget(), field(&screen, "costField"));
    QTest::qWait(100);
    QCOMPARE(products(till).size(), 0u);

    typeInto(field(&screen, "costField"), QStringLiteral("1,200.50"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    const json stored = productNamed(till, "Rice 5kg");
    QCOMPARE(stored["sellingPrice"].get<double>(), 1500.0);
    QCOMPARE(stored["costPrice"].get<double>(), 1200.5);
  }

  void pharmacyFieldsOnlyInAPharmacy() {
    // Elsewhere the fields are hidden and their values go out empty, whatever the product had.
    {
      TillFixture till;
      till.runSetup(QStringLiteral("Corner Shop"), QStringLiteral("RETAIL"));
      createProduct(till, {{"name", "Cough syrup"},
                           {"sellingPrice", 800.0},
                           {"expiryDate", "2025-06-30T00:00:00.000Z"},
                           {"batchNumber", "B7"},
                           {"prescriptionOnly", true}});
      ProductsScreen screen(till.signIn(QStringLiteral("ADMIN")));
      screen.show();
      QTRY_COMPARE(screen.productRows().size(), 1);
      press(rowNamed(screen, QStringLiteral("Cough syrup"))
                ->findChild<QPushButton*>(QStringLiteral("editButton")));
      QVERIFY(!child(&screen, "pharmacyFields")->isVisible());
      click(&screen, "saveProductButton");
      QTRY_VERIFY(!screen.form().has_value());
      QTRY_VERIFY(productNamed(till, "Cough syrup")["batchNumber"].is_null());
      const json stored = productNamed(till, "Cough syrup");
      QVERIFY(stored["expiryDate"].is_null());
      QCOMPARE(stored["prescriptionOnly"], json(false));
    }
    TillFixture till;
    till.runSetup(QStringLiteral("Good Health"), QStringLiteral("PHARMACY"));
    createProduct(till, {{"name", "Amoxicillin"},
                         {"sellingPrice", 1500.0},
                         {"expiryDate", "2025-06-30T00:00:00.000Z"},
                         {"batchNumber", "LOT-9"},
                         {"prescriptionOnly", true}});
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    QTRY_COMPARE(screen.productRows().size(), 1);
    press(rowNamed(screen, QStringLiteral("Amoxicillin"))
              ->findChild<QPushButton*>(QStringLiteral("editButton")));
    QVERIFY(child(&screen, "pharmacyFields")->isVisible());
    QCOMPARE(field(&screen, "expiryField")->text(), QStringLiteral("2025-06-30"));
    QCOMPARE(field(&screen, "batchField")->text(), QStringLiteral("LOT-9"));
    QVERIFY(child<QCheckBox>(&screen, "prescriptionCheck")->isChecked());

    // An unreadable date fails the save with a message and sends nothing.
    typeInto(field(&screen, "expiryField"), QStringLiteral("2025-13-40"));
    typeInto(field(&screen, "batchField"), QStringLiteral("LOT-10"));
    click(&screen, "saveProductButton");
    auto* banner = child<ErrorBanner>(&screen, "errorBanner");
    QTRY_VERIFY(!banner->message().isEmpty());
    QVERIFY(banner->message().contains(QStringLiteral("2025-13-40")));
    QVERIFY(screen.form().has_value());
    QTRY_VERIFY(child<QPushButton>(&screen, "saveProductButton")->isEnabled());
    QCOMPARE(productNamed(till, "Amoxicillin")["batchNumber"], json("LOT-9"));

    typeInto(field(&screen, "expiryField"), QStringLiteral("2026-01-31"));
    press(child<QCheckBox>(&screen, "prescriptionCheck"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    QTRY_COMPARE(productNamed(till, "Amoxicillin")["batchNumber"], json("LOT-10"));
    const json stored = productNamed(till, "Amoxicillin");
    QVERIFY(stored["expiryDate"].get<std::string>().starts_with("2026-01-31"));
    QCOMPARE(stored["prescriptionOnly"], json(false));
  }

  void aPickedPhotoTravelsAsADataUrl() {
    TillFixture till;
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    click(&screen, "addProductButton");
    auto* tile = child<PhotoTile>(&screen, "photoTile");
    QVERIFY(!tile->showsPhoto());
    QVERIFY(!child(&screen, "removePhotoButton")->isVisible());

    DialogAnswers answers;
    answers.openNext(std::nullopt);  // cancelled: nothing changes
    press(tile);
    QCOMPARE(answers.openRequests().size(), 1);
    QVERIFY(answers.openRequests().at(0).extensions.contains(QStringLiteral("png")));
    QVERIFY(!screen.form()->imageUrl.has_value());

    const QByteArray png = redPng(QSize(4, 3), QImage::Format_RGB32);
    answers.openNext(dialogs::PickedFile{QStringLiteral("red.PNG"), png});
    press(tile);
    QVERIFY(tile->showsPhoto());
    QVERIFY(child(&screen, "removePhotoButton")->isVisible());

    typeInto(field(&screen, "nameField"), QStringLiteral("Red mug"));
    typeInto(field(&screen, "sellingField"), QStringLiteral("300"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    const std::string expected = "data:image/png;base64," + png.toBase64().toStdString();
    QTRY_COMPARE(productNamed(till, "Red mug")["imageUrl"], json(expected));

    // The sell screen's card shows it.
    {
      SellScreen sell(till.state());
      sell.resize(1200, 800);
      sell.show();
      ProductCard* card = nullptr;
      QTRY_VERIFY((card = sell.findChild<ProductCard*>(QStringLiteral("productCard"))) != nullptr);
      QCOMPARE(card->product().imageUrl, std::optional(QString::fromStdString(expected)));
      QWidget* picture = child(card, "productPicture");
      QTRY_VERIFY(picture->isVisible() && picture->width() > 8 && picture->height() > 8);
      const QImage shown = picture->grab().toImage();
      QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::red));
    }

    // Edited again, the photo shows and can be removed.
    QTRY_COMPARE(screen.productRows().size(), 1);
    press(screen.productRows().at(0)->findChild<QPushButton*>("editButton"));
    QVERIFY(tile->showsPhoto());
    click(&screen, "removePhotoButton");
    QVERIFY(!tile->showsPhoto());
    QVERIFY(!child(&screen, "removePhotoButton")->isVisible());
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    QTRY_VERIFY(productNamed(till, "Red mug")["imageUrl"].is_null());
  }

  void aNewCategoryIsSortedByCharacterCodesAndSelected() {
    TillFixture till;
    till.server().post("/api/categories", {{"name", "Zinc"}}, till.ownerToken());
    ProductsScreen screen(till.signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    QTRY_COMPARE(screen.categories().size(), 1);
    click(&screen, "addProductButton");
    auto* combo = child<QComboBox>(&screen, "categoryCombo");
    QCOMPARE(combo->itemText(0), QStringLiteral("Uncategorized"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(child<QPushButton>(&screen, "newCategoryButton")->toolTip(),
             QStringLiteral("New category"));

    click(&screen, "newCategoryButton");
    auto* dialog = child<QDialog>(&screen, "newCategoryDialog");
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("New category"));
    QTest::keyClicks(field(dialog, "categoryNameField"), QStringLiteral("  apple "));
    click(dialog, "addButton");

    QTRY_COMPARE(screen.categories().size(), 2);
    QCOMPARE(screen.categories().at(0).name, QStringLiteral("Zinc"));
    QCOMPARE(screen.categories().at(1).name, QStringLiteral("apple"));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("apple"));
    QCOMPARE(screen.form()->categoryId, std::optional(screen.categories().at(1).id));

    // The same name again is refused by the server; the refusal shows as a notice.
    click(&screen, "newCategoryButton");
    QTRY_VERIFY(screen.findChild<QDialog*>(QStringLiteral("newCategoryDialog")));
    dialog = nullptr;
    for (QDialog* open : screen.findChildren<QDialog*>(QStringLiteral("newCategoryDialog")))
      if (open->isVisible()) dialog = open;
    QVERIFY(dialog);
    QTest::keyClicks(field(dialog, "categoryNameField"), QStringLiteral("APPLE"));
    QTest::keyClick(field(dialog, "categoryNameField"), Qt::Key_Return);
    QTRY_VERIFY(currentNotice(&screen) != nullptr);
    QVERIFY(!currentNotice(&screen)->text().isEmpty());
    QCOMPARE(screen.categories().size(), 2);

    // A click outside the dialog closes it and adds nothing.
    click(&screen, "newCategoryButton");
    dialog = nullptr;
    for (QDialog* open : screen.findChildren<QDialog*>(QStringLiteral("newCategoryDialog")))
      if (open->isVisible()) dialog = open;
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(field(dialog, "categoryNameField"), QStringLiteral("Pears"));
    QTest::mouseClick(screen.window()->windowHandle(), Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(!dialog->isVisible());
    QTest::qWait(100);
    QCOMPARE(screen.categories().size(), 2);

    // Saved with the new category.
    typeInto(field(&screen, "nameField"), QStringLiteral("Green apple"));
    typeInto(field(&screen, "sellingField"), QStringLiteral("50"));
    click(&screen, "saveProductButton");
    QTRY_VERIFY(!screen.form().has_value());
    QTRY_COMPARE(screen.productRows().size(), 1);
    QCOMPARE(text(screen.productRows().at(0), "rowMeta"), QStringLiteral("no barcode · apple"));
  }

  void rowsShowStockBadgesPricesAndLinks() {
    TillFixture till;
    const auto vendor =
        till.server().post("/api/vendors", {{"name", "Acme Supplies"}}, till.ownerToken());
    const auto category =
        till.server().post("/api/categories", {{"name", "Drinks"}}, till.ownerToken());
    createProduct(till, {{"name", "A plenty"},
                         {"sellingPrice", 1234.5},
                         {"stockQty", 12.0},
                         {"lowStockThreshold", 5.0},
                         {"barcode", "42"},
                         {"categoryId", category.json["category"]["id"]},
                         {"vendorId", vendor.json["vendor"]["id"]}});
    createProduct(
        till,
        {{"name", "B low"}, {"sellingPrice", 10.0}, {"stockQty", 5.0}, {"lowStockThreshold", 5.0}});
    createProduct(till, {{"name", "C service"}, {"sellingPrice", 0.0}, {"unlimitedStock", true}});
    createProduct(
        till,
        {{"name", "D half"}, {"sellingPrice", 1.0}, {"stockQty", 2.5}, {"lowStockThreshold", 1.0}});
    ProductsScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.productRows().size(), 4);
    QCOMPARE(text(&screen, "productCount"), QStringLiteral("All products (4)"));

    struct Expected {
      QString name, meta, price, badge;
      BadgeTone tone;
    };
    const Expected rows[] = {
        {"A plenty", "42 · Drinks · Acme Supplies", "₦1,234.50", "12 in stock", BadgeTone::neutral},
        {"B low", "no barcode · uncategorized", "₦10.00", "5 in stock", BadgeTone::warning},
        {"C service", "no barcode · uncategorized", "₦0.00", "Unlimited", BadgeTone::accent},
        {"D half", "no barcode · uncategorized", "₦1.00", "3 in stock", BadgeTone::neutral},
    };
    for (const Expected& expected : rows) {
      QWidget* row = rowNamed(screen, expected.name);
      QVERIFY2(row, qPrintable(expected.name));
      QCOMPARE(text(row, "rowMeta"), expected.meta);
      QCOMPARE(text(row, "rowPrice"), expected.price);
      auto* badge = child<AppBadge>(row, "rowBadge");
      QCOMPARE(badge->text(), expected.badge);
      QCOMPARE(badge->tone(), expected.tone);
      QVERIFY(!row->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    }

    // Editing fills the drop-downs from the product.
    QTRY_COMPARE(screen.vendors().size(), 1);
    press(rowNamed(screen, "A plenty")->findChild<QPushButton*>("editButton"));
    QCOMPARE(child<QComboBox>(&screen, "categoryCombo")->currentText(), QStringLiteral("Drinks"));
    QCOMPARE(child<QComboBox>(&screen, "vendorCombo")->currentText(),
             QStringLiteral("Acme Supplies"));
    QCOMPARE(child<QComboBox>(&screen, "vendorCombo")->itemText(0), QStringLiteral("No vendor"));
    press(child<QCheckBox>(&screen, "unlimitedCheck"));
    QVERIFY(!field(&screen, "stockField")->isEnabled());
    QVERIFY(!field(&screen, "thresholdField")->isEnabled());
  }

  void onlySuperAdminsDeleteAndOnlyAfterTheQuestion() {
    TillFixture till;
    createProduct(till, {{"name", "Stale bread"}, {"sellingPrice", 100.0}});
    {
      ProductsScreen screen(till.signIn(QStringLiteral("ADMIN")));
      screen.show();
      QTRY_COMPARE(screen.productRows().size(), 1);
      QVERIFY(!screen.productRows().at(0)->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    }
    ProductsScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.productRows().size(), 1);
    DialogAnswers answers;
    answers.confirmNext(false);
    press(screen.productRows().at(0)->findChild<QPushButton*>("deleteButton"));
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Delete product?"));
    QCOMPARE(answers.questions().at(0).text,
             QStringLiteral("Delete \"Stale bread\"? This cannot be undone."));
    QCOMPARE(answers.questions().at(0).confirmLabel, QStringLiteral("Delete"));
    QTest::qWait(100);
    QCOMPARE(products(till).size(), 1u);

    answers.confirmNext(true);
    press(screen.productRows().at(0)->findChild<QPushButton*>("deleteButton"));
    QTRY_COMPARE(screen.productRows().size(), 0);
    QCOMPARE(products(till).size(), 0u);
    QCOMPARE(text(&screen, "productCount"), QStringLiteral("All products (0)"));
  }
};

QTEST_MAIN(ProductsScreenTest)
#include "products_screen_test.moc"
