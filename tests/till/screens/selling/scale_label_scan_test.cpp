// Scale labels at the counter: scanned into the cart against a real server, charged, and their
// layouts set on the settings screen.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

#include "screens/selling/saved_basket.h"
#include "screens/selling/scale_label_scan.h"
#include "screens/selling/sell_screen.h"
#include "screens/settings/branding_screen.h"
#include "screens/settings/scale_labels_card.h"
#include "services/receipt_printer.h"
#include "services/system_printers.h"
#include "support/recording_spooler.h"
#include "support/till_fixture.h"
#include "widgets/error_banner.h"

using Json = nlohmann::json;
using test_support::TillFixture;

namespace {

// The default layouts: 21 = item code + weight in grams, 22 = item code + price in hundredths.
const QString kBananas735g = QStringLiteral("2100777007351");  // item 777, 0.735 kg
const QString kCheese1250 = QStringLiteral("2201234012502");   // item 1234, 12.50
const QString kBananasMisread = QStringLiteral("2100777007352");
const QString kLateItem = QStringLiteral("2100555005005");  // item 555, 0.500 kg

}  // namespace

class ScaleLabelScanTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TillFixture> till_;
  std::unique_ptr<SellScreen> screen_;
  qint64 clock_ = 0;

  Json product(const char* name, double price, const char* scaleCode, const char* barcode = "") {
    Json body = {{"name", name},
                 {"sellingPrice", price},
                 {"scaleItemCode", scaleCode},
                 {"stockQty", 10},
                 {"lowStockThreshold", 1}};
    if (*barcode != '\0') body["barcode"] = barcode;
    const auto reply = till_->server().post("/api/products", body, till_->ownerToken());
    if (reply.status != 201) qWarning("product: %d %s", reply.status, reply.body.c_str());
    return reply.json["product"];
  }

  void openScreen() {
    screen_ = std::make_unique<SellScreen>(till_->state());
    screen_->resize(1200, 800);
    screen_->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
    screen_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
  }

  // A scanner burst: characters 5 ms apart, then Return, delivered to the window.
  void scan(const QString& code) {
    QWindow* window = screen_->window()->windowHandle();
    const auto key = [&](Qt::Key k, const QString& text) {
      clock_ += 5'000;
      QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
      QCoreApplication::sendEvent(window, &press);
      QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
      QCoreApplication::sendEvent(window, &release);
    };
    for (QChar c : code) key(static_cast<Qt::Key>(c.unicode()), QString(c));
    key(Qt::Key_Return, QStringLiteral("\r"));
  }

  QString errorText() { return screen_->findChild<ErrorBanner*>()->message(); }

  QList<QWidget*> shownLines() {
    QList<QWidget*> rows;
    for (QWidget* row : screen_->findChildren<QWidget*>(QStringLiteral("cartLine"))) {
      if (row->isVisible()) rows << row;
    }
    return rows;
  }

 private slots:
  void init() {
    till_ = std::make_unique<TillFixture>();
    till_->runSetup(QStringLiteral("Grocer"), QStringLiteral("RETAIL"));
    till_->signIn(QStringLiteral("SUPER_ADMIN"));
    clock_ = 1'000'000;
    SellScreen::setKeyClock([this] { return clock_; });
    orvanta::receiptPrinterSetup() = {
        std::make_shared<test_support::RecordingSpooler>(), {}, std::chrono::milliseconds(8000)};
    orvanta::systemPrinterSource() = [] { return QList<orvanta::SystemPrinter>{}; };
  }

  void cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
        dialog->reject();
    }
    screen_.reset();
    SellScreen::setKeyClock({});
    till_.reset();
  }

  // Each label is a line of its own with the label's quantity; the stored sale agrees.
  void labelsBecomeLinesAndTheSaleKeepsThem() {
    const Json bananas = product("Bananas", 2400, "777");
    const Json cheese = product("Cheese", 3, "01234");
    product("Bread", 500, "", "6001");
    openScreen();
    QTRY_COMPARE(screen_->products().size(), 3);

    scan(kBananas735g);
    scan(kBananas735g);  // a second pack of the same weight
    scan(kCheese1250);
    scan(QStringLiteral("6001"));  // a plain barcode works as before
    scan(QStringLiteral("6001"));
    QTRY_COMPARE(screen_->cart().lines.size(), 4);
    const Cart& cart = screen_->cart();
    QCOMPARE(cart.lines[0].soldQuantity(), 0.735);
    QCOMPARE(cart.lines[0].amount(), 1764.0);
    QCOMPARE(cart.lines[1].label->code, kBananas735g);
    QCOMPARE(cart.lines[2].soldQuantity(), 4.167);  // 12.50 / 3.00 to three decimals
    QCOMPARE(cart.lines[2].amount(), 12.5);         // the printed price, kept
    QCOMPARE(cart.lines[3].quantity, 2);
    QCOMPARE(cart.subtotal(), 1764.0 * 2 + 12.5 + 1000);

    QTRY_COMPARE(shownLines().size(), 4);
    QWidget* first = shownLines()[0];
    auto* quantity = first->findChild<QLineEdit*>(QStringLiteral("quantityField"));
    QCOMPARE(quantity->text(), QStringLiteral("0.735"));
    QVERIFY(quantity->isReadOnly());
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("lineEach"))->text(),
             QStringLiteral("₦2,400.00/kg"));
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("lineAmount"))->text(),
             QStringLiteral("₦1,764.00"));

    // Removing one pack leaves the other.
    shownLines()[1]->findChild<QPushButton*>(QStringLiteral("removeLineButton"))->click();
    QTRY_COMPARE(screen_->cart().lines.size(), 3);
    QCOMPARE(screen_->cart().lines[0].label->code, kBananas735g);

    auto* tendered = screen_->findChild<QLineEdit*>(QStringLiteral("tenderedField"));
    tendered->setFocus();
    QTest::keyClicks(tendered, QStringLiteral("3000"));
    QTest::mouseClick(screen_->findChild<QPushButton*>(QStringLiteral("chargeButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screen_->cart().lines.isEmpty() && !screen_->isBusy(), 10000);
    QCOMPARE(errorText(), QString());

    const auto sales = till_->server().get("/api/sales", till_->ownerToken()).json["sales"];
    QCOMPARE(sales.size(), std::size_t{1});
    const Json& items = sales[0]["items"];
    QCOMPARE(items.size(), std::size_t{3});
    QCOMPARE(items[0]["quantity"].get<double>(), 0.735);
    QCOMPARE(items[0]["lineTotal"].get<double>(), 1764.0);
    QCOMPARE(items[1]["quantity"].get<double>(), 4.167);
    QCOMPARE(items[1]["lineTotal"].get<double>(), 12.5);
    QCOMPARE(sales[0]["total"].get<double>(), 2776.5);
    Q_UNUSED(bananas);
    Q_UNUSED(cheese);
  }

  // A label that fails its check digit adds nothing and says so; the next good scan clears it.
  void aMisreadLabelIsRefused() {
    product("Bananas", 2400, "777");
    openScreen();
    QTRY_COMPARE(screen_->products().size(), 1);
    scan(kBananasMisread);
    QTRY_COMPARE(errorText(), kScaleLabelMisread);
    QVERIFY(screen_->cart().isEmpty());
    QVERIFY(!screen_->findChild<QWidget*>(QStringLiteral("notFoundBanner")) ||
            !screen_->findChild<QWidget*>(QStringLiteral("notFoundBanner"))->isVisible());
    scan(kBananas735g);
    QTRY_COMPARE(screen_->cart().lines.size(), 1);
    QCOMPARE(errorText(), QString());
  }

  // A label goes by the stock rule of any scan: what the labels of a product come to.
  void aCashiersLabelBeyondTheStockIsRefused() {
    const Json bananas = product("Bananas", 2400, "777");
    till_->server().put("/api/products/" + bananas["id"].get<std::string>(), {{"stockQty", 1}},
                        till_->ownerToken());
    till_->signIn(QStringLiteral("FRONT_DESK"));
    openScreen();
    QTRY_COMPARE(screen_->products().size(), 1);
    scan(kBananas735g);
    QTRY_COMPARE(screen_->cart().lines.size(), 1);
    scan(kBananas735g);  // 1.47 kg of the 1 kg on record
    QTRY_VERIFY(errorText().startsWith(QStringLiteral("Out of stock: ")));
    QVERIFY(errorText().contains(QStringLiteral("Bananas")));
    QCOMPARE(screen_->cart().lines.size(), 1);
  }

  // A basket kept on disk brings its label lines back as the labels made them.
  void aKeptBasketKeepsItsLabelLines() {
    Product cheese;
    cheese.id = QStringLiteral("p1");
    cheese.name = QStringLiteral("Cheese");
    cheese.sellingPrice = 3;
    orvanta::ProductSearchIndex products;
    products.append(cheese);
    products.finishAppending();
    Cart cart;
    cart.add(cheese);
    cart.addLabel(cheese, {kCheese1250, 4.167, 12.5, false, 0});
    cart.addLabel(cheese, {kBananas735g, 0.735, std::nullopt, true, 0});
    const auto restored = restoreBasket(basketJson(cart), products);
    QVERIFY(restored);
    QCOMPARE(restored->leftOut, 0);
    const QList<CartLine>& lines = restored->cart.lines;
    QCOMPARE(lines.size(), 3);
    QVERIFY(!lines[0].label);
    QCOMPARE(lines[1].label->code, kCheese1250);
    QCOMPARE(lines[1].amount(), 12.5);
    QCOMPARE(lines[2].soldQuantity(), 0.735);
    QVERIFY(lines[2].label->byWeight);
    QVERIFY(lines[1].key() != lines[2].key());
    QCOMPARE(restored->cart.subtotal(), 3 + 12.5 + 2.21);  // 0.735 x 3.00 = 2.205 -> 2.21
  }

  // A label of a product added after the screen loaded is found through the backend.
  void aLabelOfAProductNotYetLoadedIsLookedUp() {
    openScreen();
    QTest::qWait(50);
    product("Late plums", 1000, "555");
    scan(kLateItem);
    QTRY_COMPARE(screen_->cart().lines.size(), 1);
    QCOMPARE(screen_->cart().lines[0].product.name, QStringLiteral("Late plums"));
    QCOMPARE(screen_->cart().lines[0].amount(), 500.0);
  }

  // The card shows an example under each layout and a fault in place of one; a faulty set is
  // not saved, a good one is and the sell screen reads labels with it.
  void layoutsAreSetOnTheSettingsScreen() {
    till_->signIn(QStringLiteral("ADMIN"));
    BrandingScreen settings(till_->state());
    settings.resize(1200, 900);
    settings.show();
    auto* card = settings.findChild<ScaleLabelsCard*>(QStringLiteral("scaleLabelsCard"));
    QVERIFY(card);
    const auto examples = card->findChildren<QLabel*>(QStringLiteral("scaleLayoutExample"));
    QCOMPARE(examples.size(), 2);
    QCOMPARE(examples[0]->text(), QStringLiteral("e.g. 2112345007359 — item 12345, 0.735 kg"));
    QCOMPARE(examples[1]->text(), QStringLiteral("e.g. 2212345012503 — item 12345, ₦12.50"));

    // Prefix 22 for the first layout too: the second names the clash.
    auto prefixes = card->findChildren<QSpinBox*>(QStringLiteral("scalePrefixBox"));
    prefixes[0]->setValue(22);
    QCOMPARE(examples[1]->text(),
             QStringLiteral("Two layouts use prefix 22; a prefix can have one layout."));
    QTest::mouseClick(settings.findChild<QPushButton*>(QStringLiteral("saveButton")),
                      Qt::LeftButton);
    QTRY_COMPARE(settings.saveError(),
                 QStringLiteral("Two layouts use prefix 22; a prefix can have one layout."));

    // Back to 21 and a check digit on a 4-digit weight: 5 + 1 + 4 fits.
    prefixes[0]->setValue(21);
    card->findChildren<QSpinBox*>(QStringLiteral("scaleValueDigitsBox"))[0]->setValue(4);
    QVERIFY(examples[0]->text().startsWith(QStringLiteral("Prefix 21: 5 item digits")));
    card->findChildren<QCheckBox*>(QStringLiteral("scaleCheckDigitBox"))[0]->setChecked(true);
    QVERIFY(examples[0]->text().startsWith(QStringLiteral("e.g. 2112345507354")));
    QTest::mouseClick(settings.findChild<QPushButton*>(QStringLiteral("saveButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(settings.isSaved());
    const Json stored = till_->server()
                            .get("/api/settings", till_->ownerToken())
                            .json["settings"]["scaleLabelLayouts"][0];
    QCOMPARE(stored["valueDigits"].get<int>(), 4);
    QCOMPARE(stored["valueCheckDigit"].get<bool>(), true);
    QTRY_VERIFY(till_->state().settings() &&
                till_->state().settings()->scaleLabelLayouts[0].valueCheckDigit);
  }
};

QTEST_MAIN(ScaleLabelScanTest)
#include "scale_label_scan_test.moc"
