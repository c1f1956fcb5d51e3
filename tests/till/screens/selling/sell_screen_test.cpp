#include <orvanta/receipt_escpos.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <condition_variable>
#include <mutex>
#include <random>

#include "api/catalogue_answer.h"
#include "api/inflating_source.h"
#include "models/product_list.h"
#include "screens/common/dialogs.h"
#include "screens/selling/held_sales_dialog.h"
#include "screens/selling/product_card.h"
#include "screens/selling/sale_success_dialog.h"
#include "screens/selling/sell_screen.h"
#include "screens/shell/app_shell.h"
#include "services/receipt_printer.h"
#include "services/system_printers.h"
#include "support/dialog_answers.h"
#include "support/listening_printer.h"
#include "support/recording_spooler.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "theme/app_theme.h"
#include "theme/fonts.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"

using Json = nlohmann::json;
using test_support::RecordingSpooler;
using test_support::runTask;
using test_support::TillFixture;

namespace {

// A print queue whose driver hangs: each job blocks until the test releases it.
class HungSpooler : public orvanta::RawSpooler {
 public:
  orvanta::PrintOutcome writeRaw(const QString&, const QByteArray& bytes) override {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.wait(lock, [this] { return released_; });
    ++finished_;
    return {true, QStringLiteral("ok (%1 bytes)").arg(bytes.size())};
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int started_ = 0;
  int finished_ = 0;
};

QStringList logLines(const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("print.log")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The body of a 2xx answer; anything else fails the test through the exception.
Json expectOk(const orvanta::test::Reply& reply, const std::string& what) {
  if (reply.status < 200 || reply.status > 299)
    throw std::runtime_error(what + " failed: " + std::to_string(reply.status) + " " + reply.body);
  return reply.json;
}

QWidget* visibleTopLevel(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == objectName && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace

class SellScreenTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TillFixture> till_;
  std::unique_ptr<SellScreen> screen_;
  qint64 clock_ = 0;
  QTemporaryDir logDir_;
  std::shared_ptr<RecordingSpooler> spooler_;
  std::shared_ptr<HungSpooler> hung_;
  std::unique_ptr<test_support::ListeningPrinter> listening_;

  TillFixture& till() { return *till_; }

  // Calls straight to the server as the owner, whoever is signed in on the till.
  Json ownerGet(const std::string& path) {
    return expectOk(till().server().get(path, till().ownerToken()), "GET " + path);
  }
  Json ownerPost(const std::string& path, const Json& body) {
    return expectOk(till().server().post(path, body, till().ownerToken()), "POST " + path);
  }
  SellScreen& screen() { return *screen_; }

  template <typename T>
  T* find(const char* name) {
    T* child = screen_->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qWarning("no child %s", name);
    return child;
  }

  Json product(const char* name, double price, const char* barcode, double stock = 10) {
    const Json answer = ownerPost("/api/products", {{"name", name},
                                                    {"sellingPrice", price},
                                                    {"barcode", barcode},
                                                    {"stockQty", stock},
                                                    {"lowStockThreshold", 2}});
    return answer.contains("product") ? answer["product"] : answer;
  }

  // A default network printer on this machine that takes every job, so no set-up prompt comes
  // up and every sale prints.
  Json networkPrinter(int port = 0) {
    if (port == 0) {
      listening_ = std::make_unique<test_support::ListeningPrinter>();
      port = listening_->port();
    }
    return ownerPost("/api/printers", {{"name", "Kitchen"},
                                       {"type", "NETWORK"},
                                       {"host", "127.0.0.1"},
                                       {"port", port},
                                       {"isDefault", true}})["printer"];
  }

  void openScreen(int width = 1200) {
    screen_ = std::make_unique<SellScreen>(till().state());
    screen_->resize(width, 800);
    screen_->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
    screen_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
  }

  void waitForProducts(int count) { QTRY_COMPARE(screen().products().size(), count); }

  // A key press as the platform delivers it: to the window, which hands it to the focus widget.
  void key(Qt::Key code, const QString& text, qint64 advanceMicros, QWidget* target = nullptr) {
    clock_ += advanceMicros;
    QWindow* window = (target != nullptr ? target : screen_.get())->window()->windowHandle();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
  }

  // Text typed by a person, `gapMicros` between keys: a capital's Shift goes down a moment
  // before its letter, as on a real keyboard.
  void personTypes(const QString& text, qint64 gapMicros, QWidget* target = nullptr) {
    for (QChar c : text) {
      const bool capital = c.isUpper();
      if (capital) key(Qt::Key_Shift, QString(), gapMicros, target);
      key(static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), capital ? 2000 : gapMicros,
          target);
    }
  }

  void typeBurst(const QString& code, qint64 gapMicros, QWidget* target = nullptr) {
    for (QChar c : code) key(static_cast<Qt::Key>(c.unicode()), QString(c), gapMicros, target);
    key(Qt::Key_Return, QStringLiteral("\r"), gapMicros, target);
  }

  // The quantity field of the cart line shown for the product (replaced rows linger hidden
  // until the event loop deletes them).
  QLineEdit* quantityFieldOf(const Json& product) {
    const QString id = QString::fromStdString(product["id"]);
    QLineEdit* found = nullptr;
    QTest::qWaitFor([&] {
      for (QWidget* row : screen_->findChildren<QWidget*>("cartLine")) {
        if (row->isVisible() && row->property("productId").toString() == id)
          found = row->findChild<QLineEdit*>("quantityField");
      }
      return found != nullptr;
    });
    if (!found) qWarning("no cart line for %s", qPrintable(id));
    return found;
  }

  void tapCard(const QString& productId) {
    for (ProductCard* card : screen_->findChildren<ProductCard*>("productCard")) {
      if (card->product().id == productId && card->isVisible()) {
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        return;
      }
    }
    QFAIL("no card for the product");
  }

  void typeInto(const char* fieldName, const QString& text) {
    auto* field = find<QLineEdit>(fieldName);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  QString errorText() { return screen_->findChild<ErrorBanner*>()->message(); }

  // Picks an entry of one of the cart panel's drop-downs as the cashier would.
  void choose(const char* comboName, const QString& entry) {
    auto* combo = find<QComboBox>(comboName);
    const int index = combo->findText(entry);
    QVERIFY2(index >= 0, qPrintable(entry));
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  // Charges the cart, closes the sale-complete dialog with "New sale" and answers the stored
  // sale as the server lists it; null (with the reason in the log) when any step fails.
  Json chargeAndStartNewSale() {
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return visibleTopLevel("saleSuccessDialog") != nullptr; })) {
      qWarning("no sale-complete dialog; error box: %s", qPrintable(errorText()));
      return nullptr;
    }
    auto* dialog = qobject_cast<SaleSuccessDialog*>(visibleTopLevel("saleSuccessDialog"));
    const Json saleId = dialog->receipt().value("saleId", Json());
    dialog->findChild<QPushButton*>("newSaleButton")->click();
    if (!QTest::qWaitFor([this] { return !screen().isBusy(); })) {
      qWarning("checkout did not finish");
      return nullptr;
    }
    const Json sales = ownerGet("/api/sales")["sales"];
    for (const Json& sale : sales) {
      if (sale["id"] == saleId) return sale;
    }
    qWarning("sale %s is not among %s", saleId.dump().c_str(), sales.dump().c_str());
    return nullptr;
  }

 private slots:
  void init() {
    till_ = std::make_unique<TillFixture>();
    till_->runSetup(QStringLiteral("Corner Shop"), QStringLiteral("PHARMACY"));
    till_->signIn(QStringLiteral("SUPER_ADMIN"));
    clock_ = 1'000'000;
    SellScreen::setKeyClock([this] { return clock_; });
    spooler_ = std::make_shared<RecordingSpooler>();
    orvanta::receiptPrinterSetup() = {spooler_, logDir_.path(), std::chrono::milliseconds(8000)};
    orvanta::systemPrinterSource() = [] { return QList<orvanta::SystemPrinter>{}; };
  }

  void cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
        dialog->reject();
      }
    }
    // A job still stuck in the spooler must not outlive the test that started it.
    if (hung_) hung_->release();
    hung_.reset();
    screen_.reset();
    listening_.reset();
    till_.reset();
    SellScreen::setKeyClock(nullptr);
    orvanta::receiptPrinterSetup() = {};
    orvanta::systemPrinterSource() = nullptr;
    dialogs::setDialogHooks(std::nullopt);
    if (currentBrightness() == Brightness::dark) {
      applyTheme(buildTheme(AppTokens::emeraldLight(), Brightness::light),
                 ThemeTransition::immediate);
    }
  }

  void aLargeLineAmountAndAFourDigitQuantityShowInFull() {
    const Json generator = product("Generator", 1'200'000, "22223333");
    openScreen();
    waitForProducts(1);
    screen_->resize(1024, 700);
    screen_->show();
    typeBurst("22223333", 8000);
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    auto* row = screen_->findChild<QWidget*>("cartLine");
    QVERIFY(row != nullptr);
    auto* amount = row->findChild<QLabel*>("lineAmount");
    QTRY_VERIFY(amount->text().contains(QStringLiteral("1,200,000.00")));
    QTRY_VERIFY(amount->width() >= amount->fontMetrics().horizontalAdvance(amount->text()));

    auto* quantity = quantityFieldOf(generator);
    const QMargins margins = quantity->textMargins() + quantity->contentsMargins();
    QVERIFY(quantity->width() - margins.left() - margins.right() >=
            quantity->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
  }

  void scannerBurstAddsTheProductWithoutFocus() {
    const Json milk = product("Milk", 800, "12345678");
    openScreen();
    waitForProducts(1);
    screen_->setFocus();
    typeBurst("12345678", 8000);
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(screen().cart().lines[0].product.id, QString::fromStdString(milk["id"]));
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());

    // A second scan of the same code grows the line.
    typeBurst("12345678", 8000);
    QTRY_COMPARE(screen().cart().lines[0].quantity, 2);
  }

  // The scanner's characters reach whichever field has the focus before the handler knows
  // they are a scan; once it does, the field has its text back and the cart reads it again.
  void aScanLeavesTheFocusedFieldAsItWas() {
    const Json milk = product("Milk", 800, "12345678");
    const Json tea = product("Tea", 300, "4400");
    openScreen();
    waitForProducts(2);
    tapCard(QString::fromStdString(tea["id"]));
    typeInto("discountField", "50");
    typeInto("chargeField", "20");
    typeInto("tenderedField", "2000");
    const double discount = screen().cart().discount();
    for (const char* name : {"discountField", "chargeField", "tenderedField", "quantityField"}) {
      auto* field =
          QByteArray(name) == "quantityField" ? quantityFieldOf(tea) : find<QLineEdit>(name);
      QVERIFY(field);
      const QString before = field->text();
      field->setFocus();
      field->setCursorPosition(1);
      QTRY_VERIFY(field->hasFocus());
      const int lines = static_cast<int>(screen().cart().lines.size());
      typeBurst("12345678", 5000);
      QTRY_COMPARE(screen().cart().lines.size(), 2);
      QCOMPARE(field->text(), before);
      QCOMPARE(field->cursorPosition(), 1);
      QVERIFY(field->hasFocus());
      if (lines == 1) continue;
      QCOMPARE(screen().cart().lines[0].quantity, 1);
    }
    QCOMPARE(screen().cart().lines[1].quantity, 4);
    QCOMPARE(screen().cart().subtotal(), 300 + 4 * 800);
    QCOMPARE(screen().cart().discount(), discount);
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());

    // A scan of a product already in the cart shows its new count in the quantity field that
    // the cursor is in; typing there and Enter still sets the count.
    auto* quantity = quantityFieldOf(milk);
    QVERIFY(quantity);
    quantity->setFocus();
    QTRY_VERIFY(quantity->hasFocus());
    typeBurst("12345678", 5000);
    QTRY_COMPARE(screen().cart().lines[1].quantity, 5);
    QCOMPARE(quantity->text(), QString("5"));
    QTest::keyClick(quantity, Qt::Key_Backspace);
    QTest::keyClicks(quantity, "7");
    QTest::keyClick(quantity, Qt::Key_Return);
    QCOMPARE(screen().cart().lines[1].quantity, 7);
    QCOMPARE(QString::fromStdString(milk["id"]), screen().cart().lines[1].product.id);

    // A search typed before a scan into the search field is not taken as part of the code.
    typeInto("sellSearch", "mi");
    typeBurst("12345678", 5000);
    QTRY_COMPARE(screen().cart().lines[1].quantity, 8);
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());
    QVERIFY(!find<QWidget>("notFoundBanner")->isVisible());
  }

  void enterInAmountTenderedCharges() {
    networkPrinter();
    const Json tea = product("Tea", 300, "4400");
    openScreen();
    waitForProducts(1);
    auto* tendered = find<QLineEdit>("tenderedField");
    // An empty cart cannot be charged: Enter does nothing.
    tendered->setFocus();
    QTest::keyClick(tendered, Qt::Key_Return);
    QCOMPARE(errorText(), QString());
    tapCard(QString::fromStdString(tea["id"]));
    typeInto("tenderedField", "500");
    QTest::keyClick(tendered, Qt::Key_Return);
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    QCOMPARE(ownerGet("/api/sales")["sales"].size(), 1u);
  }

  // A card reached with the keyboard shows a ring in the accent colour along its rounded
  // outline, and Space adds its product.
  void aProductCardWorksFromTheKeyboard() {
    product("Tea", 300, "4400");
    openScreen();
    waitForProducts(1);
    auto* card = screen_->findChild<ProductCard*>("productCard");
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(card->focusPolicy(), Qt::TabFocus);
    card->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(card->hasFocus());
    const QImage image = card->grab().toImage();
    const QRgb accent = tokensOf().accent.rgb();
    QCOMPARE(image.pixelColor(image.width() / 2, 1).rgb(), accent);
    QCOMPARE(image.pixelColor(1, image.height() / 2).rgb(), accent);
    QVERIFY(image.pixelColor(1, 1).rgb() != accent);  // no square corner
    QTest::keyClick(card, Qt::Key_Space);
    QCOMPARE(screen().cart().lines.size(), 1);
  }

  void slowTypingAndShortBurstsAreNotScans() {
    product("Milk", 800, "12345678");
    product("Tea", 300, "987");
    openScreen();
    waitForProducts(2);
    screen_->setFocus();
    typeBurst("12345678", 61000);  // just over the window between keys
    typeBurst("987", 1000);        // three characters: too short for a scan
    QTest::qWait(200);
    QVERIFY(screen().cart().isEmpty());
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());
  }

  // The whole till on a 1024x700 screen with a shift open, a cart longer than the panel: after
  // each scan the total and Charge are in full view, the scanned line is shown in the cart's
  // own list with its amount in full, at least three lines show at once, an error lies over
  // the lines without moving Charge, and the product cards share the width left beside the cart.
  void aSmallScreenKeepsTotalAndChargeInView() {
    QStringList codes;
    for (int i = 10; i <= 24; ++i) {
      codes << QStringLiteral("60010%1").arg(i);
      product(qPrintable(QStringLiteral("Paracetamol 500 mg caplets, carton of %1 packs").arg(i)),
              400'000 + i, qPrintable(codes.last()));
    }
    runTask(till().state().api()->openShift({{"openingFloat", 1000.0}}));
    // Measured with the till's own fonts and look, as a cashier sees it.
    loadFonts();
    applyTheme(buildTheme(AppTokens::emeraldLight(), Brightness::light),
               ThemeTransition::immediate);
    AppShell shell(till().state());
    shell.resize(1024, 668);  // a 1024x700 screen less the window's title bar
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    shell.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    auto* sell = shell.findChild<SellScreen*>();
    QVERIFY(sell != nullptr);
    QTRY_COMPARE(sell->products().size(), codes.size());
    QVERIFY(sell->isWideLayout());

    const auto fullyInView = [&](QWidget* widget) {
      const QRect inShell(widget->mapTo(&shell, QPoint()), widget->size());
      return widget->isVisible() && shell.rect().contains(inShell) &&
             widget->visibleRegion().boundingRect() == widget->rect();
    };
    auto* total = shell.findChild<QLabel*>("totalValue");
    auto* charge = shell.findChild<QPushButton*>("chargeButton");
    const auto lastLineInView = [&] {
      for (QWidget* row : shell.findChildren<QWidget*>("cartLine")) {
        if (row->isVisible() && row->property("productId") == sell->cart().lines.last().product.id)
          return fullyInView(row);
      }
      return false;
    };
    for (int i = 0; i < codes.size(); ++i) {
      typeBurst(codes[i], 5000, &shell);
      QTRY_COMPARE(sell->cart().lines.size(), i + 1);
      // Once the new line is laid out and in view, so are the total and Charge.
      QTRY_VERIFY2(lastLineInView(), qPrintable(codes[i]));
      QCoreApplication::processEvents();
      QVERIFY2(fullyInView(total), qPrintable(codes[i]));
      QVERIFY2(fullyInView(charge), qPrintable(codes[i]));
    }
    QTRY_VERIFY(shell.findChild<QLabel*>("shiftStatus")->text().startsWith("Shift open"));
    QCoreApplication::processEvents();
    QVERIFY(fullyInView(charge));
    int linesInView = 0;
    for (QWidget* row : shell.findChildren<QWidget*>("cartLine")) {
      if (!row->isVisible()) continue;
      auto* amount = row->findChild<QLabel*>("lineAmount");
      QVERIFY(amount->width() >= amount->fontMetrics().horizontalAdvance(amount->text()));
      if (fullyInView(row)) ++linesInView;
    }
    QVERIFY2(linesInView >= 3, qPrintable(QString::number(linesInView)));

    // Too little tendered: the error shows over the lines; Charge does not move.
    const QPoint chargeAt = charge->mapTo(&shell, QPoint());
    auto* tendered = shell.findChild<QLineEdit*>("tenderedField");
    tendered->setText(QStringLiteral("100"));
    emit tendered->textEdited(tendered->text());
    charge->click();
    ErrorBanner* error = nullptr;
    const auto shownError = [&] {
      for (ErrorBanner* banner : sell->findChildren<ErrorBanner*>())
        if (banner->isVisible()) error = banner;
      return error != nullptr;
    };
    QTRY_VERIFY(shownError());
    QCOMPARE(error->message(), QStringLiteral("Amount tendered is less than the total due."));
    QCoreApplication::processEvents();
    QCOMPARE(charge->mapTo(&shell, QPoint()), chargeAt);
    QVERIFY(fullyInView(error));
    QVERIFY(fullyInView(charge));
    auto* lines = shell.findChild<QWidget*>("cartLinesScroll");
    const QRect errorRect(error->mapTo(&shell, QPoint()), error->size());
    const QRect linesRect(lines->mapTo(&shell, QPoint()), lines->size());
    QVERIFY(linesRect.contains(errorRect));

    const QRect cart(shell.findChild<QWidget*>("cartPanel")->mapTo(&shell, QPoint()),
                     shell.findChild<QWidget*>("cartPanel")->size());
    const QList<ProductCard*> cards = shell.findChildren<ProductCard*>("productCard");
    QVERIFY(cards.size() >= 2);
    QCOMPARE(cards[0]->y(), cards[1]->y());  // side by side
    const QRect first(cards[0]->mapTo(&shell, QPoint()), cards[0]->size());
    QVERIFY(first.right() < cart.left());
    QVERIFY(first.height() < shell.height() / 2);
    // The price is shown in full beside or under its badge.
    auto* price = cards[0]->findChild<QLabel*>("productPrice");
    QVERIFY(price->width() >= price->fontMetrics().horizontalAdvance(price->text()));
  }

  // A person's Shift comes a moment before the capital it makes, as close as a scanner's keys:
  // it must not join the capital to the key before, nor must a burst give back a field it was
  // not typed into.
  void typingInCapitalsIsNoScan() {
    product("Tea", 300, "4400");
    openScreen();
    waitForProducts(1);
    QDialog dialog;  // as the cash-out and hold-note dialogs: an amount and a reason
    auto* amount = new QLineEdit(&dialog);
    auto* reason = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(amount);
    layout->addWidget(reason);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    amount->setFocus();
    QTRY_VERIFY(amount->hasFocus());

    const qint64 person = 150'000;
    personTypes("2000", person, &dialog);
    key(Qt::Key_Tab, QStringLiteral("\t"), person, &dialog);
    QTRY_VERIFY(reason->hasFocus());
    personTypes("FUEL", person, &dialog);
    key(Qt::Key_Return, QStringLiteral("\r"), person, &dialog);
    QCOMPARE(amount->text(), QString("2000"));
    QCOMPARE(reason->text(), QString("FUEL"));
    reason->clear();
    personTypes("MAMA TOBI", person, &dialog);
    key(Qt::Key_Return, QStringLiteral("\r"), person, &dialog);
    QCOMPARE(reason->text(), QString("MAMA TOBI"));
    QTest::qWait(100);
    QVERIFY(!find<QWidget>("notFoundBanner")->isVisible());
    QVERIFY(screen().cart().isEmpty());

    // Fast keys in one field and then a scan in the other: the scan gives back only its own.
    amount->setFocus();
    QTRY_VERIFY(amount->hasFocus());
    amount->end(false);
    key(Qt::Key_1, QStringLiteral("1"), 5000, &dialog);
    key(Qt::Key_2, QStringLiteral("2"), 5000, &dialog);
    reason->setFocus();
    QTRY_VERIFY(reason->hasFocus());
    typeBurst("4400", 5000, &dialog);
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(amount->text(), QString("200012"));
    QCOMPARE(reason->text(), QString("MAMA TOBI"));
  }

  // Stock 1 with one in the cart is out of stock for the next one, whether scanned, tapped,
  // looked up or typed as a quantity: a manager is asked, a cashier is told why not.
  void sellingBeyondTheStockAsksOrRefuses() {
    const Json last = product("Last one", 100, "11110001", 1);
    const Json gone = product("Sold out", 50, "11110002", 0);
    const QString lastId = QString::fromStdString(last["id"]);
    const QString goneId = QString::fromStdString(gone["id"]);
    {
      test_support::DialogAnswers answers;
      openScreen();
      waitForProducts(2);
      screen_->setFocus();
      typeBurst("11110001", 5000);
      QTRY_COMPARE(screen().cart().quantityOf(lastId), 1);
      QVERIFY(answers.questions().isEmpty());

      answers.confirmNext(false);
      typeBurst("11110001", 5000);
      QTRY_COMPARE(answers.questions().size(), 1);
      QCOMPARE(answers.questions()[0].title, QString("Out of stock — sell anyway?"));
      QCOMPARE(answers.questions()[0].text,
               QString("\"Last one\" has 1 in stock and this sale needs 2. Selling it takes the "
                       "stock below zero."));
      QCOMPARE(answers.questions()[0].confirmLabel, QString("Sell anyway"));
      QCOMPARE(screen().cart().quantityOf(lastId), 1);
      QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());

      answers.confirmNext(true);
      typeBurst("11110001", 5000);
      QTRY_COMPARE(screen().cart().quantityOf(lastId), 2);

      // The dimmed card asks as the scan does.
      answers.confirmNext(true);
      tapCard(goneId);
      QTRY_COMPARE(screen().cart().quantityOf(goneId), 1);
      QCOMPARE(answers.questions().size(), 3);
      QVERIFY(answers.questions()[2].text.startsWith("\"Sold out\" has none in stock"));

      // So does a quantity typed beyond the stock.
      auto* quantity = quantityFieldOf(gone);
      quantity->setFocus();
      quantity->selectAll();
      QTest::keyClicks(quantity, "4");
      QTest::keyClick(quantity, Qt::Key_Return);  // no queued answer: "no"
      QTRY_COMPARE(answers.questions().size(), 4);
      QCOMPARE(screen().cart().quantityOf(goneId), 1);
      QTRY_COMPARE(quantity->text(), QString("1"));
      screen_.reset();
    }

    // A cashier is refused, the same way whichever path, and the server agrees.
    test_support::DialogAnswers answers;
    till().signIn(QStringLiteral("FRONT_DESK"));
    openScreen();
    waitForProducts(2);
    screen_->setFocus();
    typeBurst("11110002", 5000);
    QTRY_VERIFY(!errorText().isEmpty());
    const QString refusal = QString(
        "Out of stock: \"Sold out\" has none in stock and this sale needs 1. Only a supervisor or "
        "an admin can sell beyond the stock.");
    QCOMPARE(errorText(), refusal);
    QVERIFY(screen().cart().isEmpty());
    tapCard(lastId);  // the one left
    QTRY_COMPARE(screen().cart().quantityOf(lastId), 1);
    QCOMPARE(errorText(), QString());
    tapCard(goneId);
    QTRY_COMPARE(errorText(), refusal);
    tapCard(lastId);
    QTRY_VERIFY(
        errorText().startsWith("Out of stock: \"Last one\" has 1 in stock and this sale "
                               "needs 2."));
    QCOMPARE(screen().cart().quantityOf(lastId), 1);
    QVERIFY(answers.questions().isEmpty());

    // The last unit goes on another till meanwhile: the server refuses the sale.
    ownerPost("/api/sales", {{"items", Json::array({{{"productId", last["id"]}, {"quantity", 1}}})},
                             {"paymentMethod", "CARD"}});
    choose("paymentMethod", "Card");
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    QTRY_VERIFY(errorText().startsWith("Out of stock: \"Last one\" has none in stock"));
  }

  // A typed quantity is taken when the cashier is done with it (Enter, or leaving the field),
  // and only as a whole number from 1: anything else is refused with the reason, and the field
  // shows the quantity in force again.
  void typedQuantitiesAreWholeNumbersFromOne() {
    const Json tea = product("Tea", 300, "4400");
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(tea["id"]));
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    auto* quantity = quantityFieldOf(tea);
    const auto typeQuantity = [&](const QString& text) {
      quantity->setFocus();
      quantity->selectAll();
      QTest::keyClicks(quantity, text);
      QTest::keyClick(quantity, Qt::Key_Return);
    };
    const QString refusal("The quantity of \"Tea\" must be a whole number from 1 to 100000.");
    for (const char* bad : {"2.5", "0", "-1", "2x", "100001"}) {
      typeQuantity(bad);
      QCOMPARE(screen().cart().lines[0].quantity, 1);
      QCOMPARE(errorText(), refusal);
      QCOMPARE(quantity->text(), QString("1"));
      QVERIFY(quantity->hasFocus());
    }
    typeQuantity("3");
    QCOMPARE(screen().cart().lines[0].quantity, 3);
    QCOMPARE(errorText(), QString());
    QCOMPARE(screen().cart().subtotal(), 900);

    // Leaving the field takes what it holds, before the click that moved the cursor away acts.
    quantity->setFocus();
    quantity->selectAll();
    QTest::keyClicks(quantity, "2");
    QCOMPARE(screen().cart().lines[0].quantity, 3);  // not while it is being typed
    find<QLineEdit>("discountField")->setFocus();
    QTRY_COMPARE(screen().cart().lines[0].quantity, 2);
    // An emptied field is no change.
    quantity->setFocus();
    quantity->selectAll();
    QTest::keyClick(quantity, Qt::Key_Backspace);
    QTest::keyClick(quantity, Qt::Key_Return);
    QCOMPARE(screen().cart().lines[0].quantity, 2);
    QCOMPARE(quantity->text(), QString("2"));
    QCOMPARE(errorText(), QString());
  }

  // Enter in the search field takes a barcode or the one product the text matches; a name that
  // matches nothing is a search that found nothing, not a missing barcode.
  void enterInSearchAddsTheOneMatch() {
    const Json tea = product("Green Tea", 300, "4400");
    product("Chocolate Bar", 500, "77001");
    product("Chocolate Milk", 450, "77002");
    openScreen();
    waitForProducts(3);
    auto* search = find<QLineEdit>("sellSearch");
    const auto enter = [&](const QString& text) {
      typeInto("sellSearch", text);
      QTest::keyClick(search, Qt::Key_Return);
    };
    enter("tea");
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(screen().cart().lines[0].product.id, QString::fromStdString(tea["id"]));
    QCOMPARE(search->text(), QString());

    enter("choco");  // two: the cashier picks one
    QTest::qWait(200);
    QCOMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(search->text(), QString("choco"));
    QVERIFY(!find<QWidget>("notFoundBanner")->isVisible());

    enter("fuel");
    QTest::qWait(200);  // the backend is asked whether a new product has it as its code
    QCOMPARE(find<QLabel>("productCount")->text(), QString("Nothing matches \"fuel\"."));
    QVERIFY(!find<QWidget>("notFoundBanner")->isVisible());
    QCOMPARE(search->text(), QString("fuel"));
    QCOMPARE(screen().cart().lines.size(), 1);

    // A product added on another till since the list was loaded is found by its code or name.
    ownerPost("/api/products",
              {{"name", "Fuel"}, {"sellingPrice", 700}, {"barcode", "FUEL-1"}, {"stockQty", 5}});
    enter("FUEL-1");
    QTRY_COMPARE(screen().cart().lines.size(), 2);

    // A code typed in full is looked up as a scan is.
    enter("77002");
    QTRY_COMPARE(screen().cart().lines.size(), 3);
    enter("55550000");
    QTRY_VERIFY(find<QWidget>("notFoundBanner")->isVisible());
    QVERIFY(find<QLabel>("notFoundText")->text().contains("\"55550000\""));
  }

  void searchFiltersTheGridByNameAndBarcode() {
    for (int i = 1; i <= 13; ++i) {
      product(qPrintable(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'))), i,
              qPrintable(QStringLiteral("BC%1").arg(i)));
    }
    product("Chocolate Bar", 500, "77001");
    openScreen(600);  // narrow: the grid and the cart in one scrolling column
    waitForProducts(14);
    QVERIFY(!screen().isWideLayout());
    QCOMPARE(find<QLabel>("productCount")->text(), QString("12 items"));
    typeInto("sellSearch", "CHOCO");
    QCOMPARE(find<QLabel>("productCount")->text(), QString("1 item"));
    typeInto("sellSearch", "770");
    QCOMPARE(find<QLabel>("productCount")->text(), QString("1 item"));

    // Typing narrows step by step: products past the first twelve still turn up, deleting a
    // character widens again, and barcodes keep their case.
    const auto shownNames = [&] {
      QStringList names;
      for (const Product& p : screen().products()) {
        for (const Product& shown : screen()._filtered()) {
          if (shown.id == p.id) names << p.name;
        }
      }
      return names;
    };
    typeInto("sellSearch", "item 1");
    QCOMPARE(shownNames(), QStringList({"Item 10", "Item 11", "Item 12", "Item 13"}));
    QTest::keyClick(find<QLineEdit>("sellSearch"), Qt::Key_Backspace);
    QCOMPARE(find<QLabel>("productCount")->text(), QString("12 items"));
    typeInto("sellSearch", "zz");
    QCOMPARE(find<QLabel>("productCount")->text(), QString("Nothing matches \"zz\"."));
    QTest::keyClick(find<QLineEdit>("sellSearch"), Qt::Key_Backspace);
    QCOMPARE(find<QLabel>("productCount")->text(), QString("Nothing matches \"z\"."));
    typeInto("sellSearch", "bc13");
    QCOMPARE(find<QLabel>("productCount")->text(), QString("Nothing matches \"bc13\"."));
    typeInto("sellSearch", "13");
    QCOMPARE(shownNames(), QStringList({"Item 13"}));
    screen_->resize(1200, 800);
    QTRY_VERIFY(screen().isWideLayout());
  }

  void unknownBarcodeShowsTheBannerAndNotifies() {
    product("Tea", 300, "987");
    till().signIn(QStringLiteral("FRONT_DESK"));
    openScreen();
    waitForProducts(1);
    // Cards are redrawn as the search text changes: look at whichever is shown.
    const auto cardAt = [this] {
      for (ProductCard* card : screen_->findChildren<ProductCard*>("productCard")) {
        if (card->isVisible()) return card->mapTo(screen_.get(), QPoint());
      }
      return QPoint(-1, -1);
    };
    QTRY_VERIFY(cardAt() != QPoint(-1, -1));
    const QPoint firstAt = cardAt();
    screen_->setFocus();
    typeBurst("55550000", 1000);
    auto* banner = find<QWidget>("notFoundBanner");
    QTRY_VERIFY(banner->isVisible());
    // It comes over the count line without moving a card, below the search field, all of it shown.
    QTRY_COMPARE(cardAt(), firstAt);
    auto* search = find<QLineEdit>("sellSearch");
    QVERIFY(banner->mapTo(screen_.get(), QPoint()).y() >=
            search->mapTo(screen_.get(), QPoint(0, search->height())).y());
    QCOMPARE(banner->visibleRegion().boundingRect(), banner->rect());
    QCOMPARE(find<QLabel>("notFoundText")->text(),
             QString("Barcode \"55550000\" isn't in the system. Notify the admin or manager to "
                     "add it."));
    // The banner names the code; the field is empty for the next scan, which reads alone.
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());
    find<QLineEdit>("sellSearch")->setFocus();
    typeBurst("55550002", 1000);
    QTRY_VERIFY(find<QLabel>("notFoundText")->text().contains("\"55550002\""));
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());
    auto* notify = find<QPushButton>("notifyAdminButton");
    QVERIFY(notify->isVisible());
    QTest::mouseClick(notify, Qt::LeftButton);
    QTRY_VERIFY(find<QLabel>("notifiedLabel")->isVisible());
    QVERIFY(!notify->isVisible());

    // The report reached the backend's activity log.
    const Json log = ownerGet("/api/activity-log?action=MISSING_PRODUCT_REPORTED");
    QVERIFY(log.dump().find("55550002") != std::string::npos);
  }

  void unknownBarcodeForAStockRoleSaysWhereToAddIt() {
    openScreen();  // the owner, a super admin
    screen_->setFocus();
    typeBurst("55550001", 1000);
    QTRY_VERIFY(find<QWidget>("notFoundBanner")->isVisible());
    QCOMPARE(find<QLabel>("notFoundText")->text(),
             QString("Barcode \"55550001\" isn't in the system. Add it from the Products screen."));
    QVERIFY(!find<QPushButton>("notifyAdminButton")->isVisible());

    // The banner's fill and the search icon follow a switch to dark while the screen is open.
    auto* banner = find<QWidget>("notFoundBanner");
    const auto fill = [banner] {
      return banner->grab().toImage().pixelColor(4, banner->height() / 2).rgb();
    };
    const auto searchIconColour = [this] {
      const QImage glyph = find<QLineEdit>("sellSearch")
                               ->findChild<QAction*>("searchIcon")
                               ->icon()
                               .pixmap(18, 18)
                               .toImage();
      QColor strongest(Qt::transparent);
      for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
          if (glyph.pixelColor(x, y).alpha() > strongest.alpha())
            strongest = glyph.pixelColor(x, y);
        }
      }
      return strongest.rgb();
    };
    QCOMPARE(fill(), tokensOf().warningSoft.rgb());
    const AppTokens& dark = AppTokens::of(AccentPalette::emerald, Brightness::dark);
    QVERIFY(dark.warningSoft != tokensOf().warningSoft);
    applyTheme(buildTheme(dark, Brightness::dark), ThemeTransition::immediate);
    QCOMPARE(fill(), dark.warningSoft.rgb());
    QCOMPARE(searchIconColour(), dark.textMuted.rgb());
  }

  // A spend-threshold rule shows on the cart before the sale is charged: the change the cashier
  // hands over is the change on the receipt.
  void cartShowsTheRuleTheSaleGets() {
    networkPrinter();
    till().updateSettings({{"taxRate", 0}});
    runTask(till().state().refreshSettings());
    ownerPost("/api/discounts", {{"name", "Big basket"},
                                 {"minAmount", 10000},
                                 {"discountType", "PERCENT"},
                                 {"discountValue", 5}});
    const Json tv = product("Radio", 10800.00, "7001", 5);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().cart().activeRules.size(), 1);
    QVERIFY(!find<QWidget>("discountRuleRow")->isVisible());
    tapCard(QString::fromStdString(tv["id"]));
    typeInto("tenderedField", "11000");
    QVERIFY(find<QWidget>("discountRuleRow")->isVisible());
    QCOMPARE(find<QLabel>("discountRuleLabel")->text(), QString("Discount: Big basket"));
    QCOMPARE(find<QLabel>("discountRuleValue")->text(), QString("−₦540.00"));
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("₦10,260.00"));
    QCOMPARE(find<QLabel>("changeDue")->text(), QString("Change due: ₦740.00"));
    QCOMPARE(find<QPushButton>("chargeButton")->text(), QString("Charge ₦10,260.00"));

    QVERIFY(!find<QWidget>("discountNote")->isVisible());

    // A typed discount that takes less off stays in its field and is said to lose; the rule's
    // is taken, as it is at the backend.
    typeInto("discountField", "100");
    QVERIFY(find<QWidget>("discountRuleRow")->isVisible());
    QVERIFY(find<QWidget>("discountNote")->isVisible());
    QCOMPARE(find<QLabel>("discountNote")->text(), QString("Rule discount applies: ₦540.00"));
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("₦10,260.00"));
    // One that takes more off is taken instead.
    typeInto("discountField", "1000");
    QVERIFY(!find<QWidget>("discountRuleRow")->isVisible());
    QVERIFY(!find<QWidget>("discountNote")->isVisible());
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("₦9,800.00"));
    typeInto("discountField", "100");

    const Json sale = chargeAndStartNewSale();
    QVERIFY(!sale.is_null());
    QCOMPARE(sale["total"].get<double>(), 10260.0);
    QCOMPARE(sale["discountAmount"].get<double>(), 540.0);
    QCOMPARE(sale["changeDue"].get<double>(), 740.0);
  }

  // The worked example as a cashier rings it up: the rice scanned while the cash field has the
  // focus, the beans tapped, through to the stored sale and the next one.
  void scannedCashSaleOfTheWorkedExample() {
    networkPrinter();
    till().updateSettings({{"taxRate", 7.5}});
    runTask(till().state().refreshSettings());
    product("Rice", 1250.00, "61001001", 10);
    const Json beans = product("Beans", 499.99, "1002", 5);
    openScreen();
    waitForProducts(2);
    tapCard(QString::fromStdString(beans["id"]));
    typeInto("discountField", "500");
    typeInto("chargeField", "100");
    auto* tendered = find<QLineEdit>("tenderedField");
    tendered->setFocus();
    QTRY_VERIFY(tendered->hasFocus());
    for (int scanned = 1; scanned <= 3; ++scanned) {
      typeBurst("61001001", 8000);
      QTRY_COMPARE(screen().cart().lines.size(), 2);
      QTRY_COMPARE(screen().cart().lines[1].quantity, scanned);
    }
    QCOMPARE(screen().cart().lines[1].product.name, QString("Rice"));
    QCOMPARE(find<QLineEdit>("sellSearch")->text(), QString());
    QVERIFY(tendered->hasFocus());  // the scan did not move the cashier's focus
    typeInto("tenderedField", "5000");
    QCOMPARE(find<QLabel>("subtotalValue")->text(), QString("₦4,249.99"));
    QCOMPARE(find<QLabel>("vatLabel")->text(), QString("VAT (7.5%)"));
    QCOMPARE(find<QLabel>("vatValue")->text(), QString("₦281.25"));
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("₦4,131.24"));
    QCOMPARE(find<QLabel>("changeDue")->text(), QString("Change due: ₦868.76"));
    auto* charge = find<QPushButton>("chargeButton");
    QCOMPARE(charge->text(), QString("Charge ₦4,131.24"));

    QTest::mouseClick(charge, Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    auto* dialog = qobject_cast<SaleSuccessDialog*>(visibleTopLevel("saleSuccessDialog"));
    QCOMPARE(charge->text(), QString("Processing…"));
    QVERIFY(!charge->isEnabled());
    // The amounts shown are the server's.
    const Json& receipt = dialog->receipt();
    QCOMPARE(receipt["subtotal"].get<double>(), 4249.99);
    QCOMPARE(receipt["taxAmount"].get<double>(), 281.25);
    QCOMPARE(receipt["total"].get<double>(), 4131.24);
    QCOMPARE(receipt["changeDue"].get<double>(), 868.76);
    QVERIFY(receipt.contains("appliedDiscountRule"));
    QStringList rows;
    for (QLabel* label : dialog->findChildren<QLabel*>("rowValue")) rows << label->text();
    QVERIFY(rows.contains("₦4,131.24"));
    QVERIFY(rows.contains("₦868.76"));

    // The sale as the server stored it.
    const Json sales = ownerGet("/api/sales")["sales"];
    QCOMPARE(sales.size(), 1u);
    const Json& sale = sales[0];
    QVERIFY(sale["id"] == receipt["saleId"]);
    QVERIFY(sale["paymentMethod"] == "CASH");
    for (const char* key : {"subtotal", "discountAmount", "taxAmount", "consumptionCharge", "total",
                            "amountTendered", "changeDue"}) {
      QVERIFY2(sale[key] == receipt[key], key);
    }
    QCOMPARE(sale["amountTendered"].get<double>(), 5000.0);
    QCOMPARE(sale["items"].size(), 2u);
    QVERIFY(sale["items"][0]["name"] == "Beans" && sale["items"][0]["quantity"] == 1);
    QVERIFY(sale["items"][1]["name"] == "Rice" && sale["items"][1]["quantity"] == 3);

    QTest::mouseClick(dialog->findChild<QPushButton*>("newSaleButton"), Qt::LeftButton);
    QTRY_VERIFY(screen().cart().isEmpty());
    QTRY_COMPARE(charge->text(), QString("Charge ₦0.00"));
    QCOMPARE(find<QLineEdit>("chargeField")->text(), QString("0"));
    QCOMPARE(find<QLineEdit>("discountField")->text(), QString("0"));
    QCOMPARE(find<QLineEdit>("tenderedField")->text(), QString());
    // Stock went down at the server and the screen reloaded it.
    auto stockOf = [&](const QString& name) {
      for (const Product& p : screen().products()) {
        if (p.name == name) return p.stockQty;
      }
      return -1.0;
    };
    QTRY_COMPARE(stockOf("Rice"), 7.0);
    QCOMPARE(stockOf("Beans"), 4.0);
    const Json stored = ownerGet("/api/products");
    for (const Json& p : stored["products"]) {
      if (p["name"] == "Rice") QCOMPARE(p["stockQty"].get<double>(), 7.0);
      if (p["name"] == "Beans") QCOMPARE(p["stockQty"].get<double>(), 4.0);
    }
    // The default printer is a network one: the till prints nothing and asks nothing.
    QVERIFY(spooler_->jobs().isEmpty());
    QVERIFY(visibleTopLevel("printerPromptDialog") == nullptr);
  }

  // An empty cart and a prescription-only item without a reference are refused on the till;
  // a reference of spaces counts as none. Nothing reaches the server until the reference is there.
  void emptyCartAndMissingPrescriptionAreRefusedBeforeSending() {
    networkPrinter();
    const Json pills = ownerPost("/api/products", {{"name", "Amoxicillin"},
                                                   {"sellingPrice", 500.0},
                                                   {"barcode", "2002"},
                                                   {"stockQty", 10},
                                                   {"prescriptionOnly", true}})["product"];
    openScreen();
    waitForProducts(1);
    auto* charge = find<QPushButton>("chargeButton");
    QVERIFY(!charge->isEnabled());  // the button waits for a line; checkout itself checks too
    runTask(screen()._checkout());
    QCOMPARE(errorText(), QString("Add at least one item to the cart."));

    tapCard(QString::fromStdString(pills["id"]));
    typeInto("tenderedField", "500");
    QVERIFY(find<QWidget>("prescriptionField")->isVisible());
    for (const QString& reference : {QString(), QString("   ")}) {
      typeInto("prescriptionField", reference);
      QTest::mouseClick(charge, Qt::LeftButton);
      QCOMPARE(errorText(), QString("This sale includes a prescription-only item — enter a "
                                    "prescription/doctor reference."));
    }
    QVERIFY(ownerGet("/api/sales")["sales"].empty());

    typeInto("prescriptionField", "  RX-77 ");
    QTest::mouseClick(charge, Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    const Json sales = ownerGet("/api/sales")["sales"];
    QCOMPARE(sales.size(), 1u);
    QCOMPARE(QString::fromStdString(sales[0].value("prescriptionRef", std::string())),
             QString("RX-77"));
  }

  void cashBelowTheTotalIsRefusedBeforeSending() {
    networkPrinter();
    const Json rice = product("Rice", 1250.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(rice["id"]));
    auto* charge = find<QPushButton>("chargeButton");
    QTest::mouseClick(charge, Qt::LeftButton);  // tendered empty
    QCOMPARE(errorText(), QString("Amount tendered is less than the total due."));
    const QPoint chargeAt = charge->mapTo(screen_.get(), QPoint(0, 0));
    typeInto("tenderedField", "1000");
    // The error went with the input that caused it; the button stayed where it was.
    QCOMPARE(errorText(), QString());
    QCOMPARE(charge->mapTo(screen_.get(), QPoint(0, 0)), chargeAt);
    QTest::mouseClick(charge, Qt::LeftButton);
    QCOMPARE(errorText(), QString("Amount tendered is less than the total due."));
    QCOMPARE(screen().cart().lines.size(), 1);
    const Json sales = ownerGet("/api/sales");
    QVERIFY(sales["sales"].empty());

    // A card sale needs no tendered amount.
    auto* method = find<QComboBox>("paymentMethod");
    method->setCurrentIndex(1);
    emit method->activated(1);
    QVERIFY(!find<QWidget>("tenderedField")->isVisible());
    QTest::mouseClick(charge, Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    visibleTopLevel("saleSuccessDialog")->findChild<QPushButton*>("newSaleButton")->click();
    QTRY_VERIFY(screen().cart().isEmpty());
    QCOMPARE(screen().cart().paymentMethod, QString("CASH"));  // the next customer's cart
  }

  void holdListResumeAndDiscard() {
    const Json rice = product("Rice", 1250.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    const QString riceId = QString::fromStdString(rice["id"]);
    tapCard(riceId);
    tapCard(riceId);
    typeInto("discountField", "150.5");

    // Hold with a note.
    QTest::mouseClick(find<QPushButton>("holdButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("holdDialog") != nullptr);
    QWidget* hold = visibleTopLevel("holdDialog");
    auto* note = hold->findChild<QLineEdit*>("holdNote");
    QTest::keyClicks(note, "  Counter 2  ");
    QTest::keyClick(note, Qt::Key_Return);
    QTRY_VERIFY(screen().cart().isEmpty());
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held (1)"));

    // List and resume into an empty cart: no question asked.
    bool asked = false;
    dialogs::Hooks hooks;
    hooks.confirm = [&](const dialogs::Question&) {
      asked = true;
      return true;
    };
    dialogs::setDialogHooks(hooks);
    QTest::mouseClick(find<QPushButton>("heldSalesButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("heldSalesDialog") != nullptr);
    QWidget* list = visibleTopLevel("heldSalesDialog");
    QCOMPARE(list->findChild<QLabel*>("heldSaleTitle")->text(), QString("Counter 2"));
    QVERIFY(list->findChild<QLabel*>("heldSaleMeta")->text().startsWith("1 item(s) · by "));
    auto* card = list->findChild<QWidget*>("heldSaleCard");
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    QVERIFY(!asked);
    QCOMPARE(screen().cart().lines[0].quantity, 2);
    QCOMPARE(screen().cart().discountText, QString("150.5"));
    QCOMPARE(find<QLineEdit>("discountField")->text(), QString("150.5"));
    QCOMPARE(find<QLabel>("cartTitle")->text(), QString("Cart (resumed)"));
    QVERIFY(screen().cart().heldSaleId.has_value());

    // Held again without a note, it takes the place of the held sale it came from and keeps
    // that one's note.
    QTest::mouseClick(find<QPushButton>("holdButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("holdDialog") != nullptr);
    visibleTopLevel("holdDialog")->findChild<QPushButton*>("holdConfirm")->click();
    QTRY_VERIFY(screen().cart().isEmpty());
    QCOMPARE(find<QLabel>("cartTitle")->text(), QString("Cart"));
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held (1)"));

    // Another cart held without a note, then discarded from the list.
    tapCard(riceId);
    QTest::mouseClick(find<QPushButton>("holdButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("holdDialog") != nullptr);
    visibleTopLevel("holdDialog")->findChild<QPushButton*>("holdConfirm")->click();
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held (2)"));
    QTest::mouseClick(find<QPushButton>("heldSalesButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("heldSalesDialog") != nullptr);
    list = visibleTopLevel("heldSalesDialog");
    const auto titles = list->findChildren<QLabel*>("heldSaleTitle");
    QCOMPARE(titles.size(), 2);
    QCOMPARE(titles[0]->text(), QString("Held sale"));  // newest first, no note
    QCOMPARE(titles[1]->text(), QString("Counter 2"));
    list->findChildren<QPushButton*>("discardHeldSale")[0]->click();
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held (1)"));

    // Resuming over a cart asks first; declining keeps the cart.
    tapCard(riceId);
    hooks.confirm = [&](const dialogs::Question& q) {
      asked = q.title == "Replace current cart?";
      return false;
    };
    dialogs::setDialogHooks(hooks);
    QTest::mouseClick(find<QPushButton>("heldSalesButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("heldSalesDialog") != nullptr);
    list = visibleTopLevel("heldSalesDialog");
    QTest::mouseClick(list->findChild<QWidget*>("heldSaleCard"), Qt::LeftButton, {},
                      QPoint(10, 10));
    QTRY_VERIFY(asked);
    QCOMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(screen().cart().lines[0].quantity, 1);
    QVERIFY(!screen().cart().heldSaleId);
  }

  // A held sale resumed and held again stays one held sale under its cart's key, and is charged
  // like any other; the list shows what the sale will come to, spend-threshold rule included.
  void aReheldCartStaysOneHeldSaleAndIsCharged() {
    networkPrinter();
    till().updateSettings({{"taxRate", 7.5}});
    runTask(till().state().refreshSettings());
    ownerPost("/api/discounts", {{"name", "Ten off"},
                                 {"minAmount", 10000},
                                 {"discountType", "PERCENT"},
                                 {"discountValue", 10}});
    const Json radio = product("Radio", 11900.00, "7001", 5);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().cart().activeRules.size(), 1);
    tapCard(QString::fromStdString(radio["id"]));
    typeInto("discountField", "500");
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("₦11,513.25"));

    const auto holdCart = [&] {
      QTest::mouseClick(find<QPushButton>("holdButton"), Qt::LeftButton);
      QTRY_VERIFY(visibleTopLevel("holdDialog") != nullptr);
      visibleTopLevel("holdDialog")->findChild<QPushButton*>("holdConfirm")->click();
      QTRY_VERIFY(screen().cart().isEmpty());
    };
    const auto resumeFirst = [&](const QString& shownTotal) {
      QTest::mouseClick(find<QPushButton>("heldSalesButton"), Qt::LeftButton);
      QTRY_VERIFY(visibleTopLevel("heldSalesDialog") != nullptr);
      QWidget* list = visibleTopLevel("heldSalesDialog");
      QCOMPARE(list->findChildren<QWidget*>("heldSaleCard").size(), 1);
      QCOMPARE(list->findChild<QLabel*>("heldSaleTotal")->text(), shownTotal);
      QTest::mouseClick(list->findChild<QWidget*>("heldSaleCard"), Qt::LeftButton, {},
                        QPoint(10, 10));
      QTRY_VERIFY(!screen().cart().isEmpty());
    };
    holdCart();
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held (1)"));
    const QString key = QString::fromStdString(
        ownerGet("/api/held-sales")["heldSales"][0]["idempotencyKey"].get<std::string>());
    resumeFirst(QString("₦11,513.25"));
    QCOMPARE(screen().cart().idempotencyKey, key);
    // Resuming leaves the held sale stored: a till that stops now loses nothing.
    QCOMPARE(ownerGet("/api/held-sales")["heldSales"].size(), 1u);
    tapCard(QString::fromStdString(radio["id"]));  // the customer takes a second one
    holdCart();
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held (1)"));

    resumeFirst(QString("₦23,026.50"));  // 23,800 less 2,380, VAT 1,606.50
    QCOMPARE(screen().cart().idempotencyKey, key);
    QCOMPARE(screen().cart().lines[0].quantity, 2);
    typeInto("tenderedField", "23026.50");
    const Json sale = chargeAndStartNewSale();
    QVERIFY(!sale.is_null());
    QCOMPARE(sale["total"].get<double>(), 23026.5);
    QVERIFY(ownerGet("/api/held-sales")["heldSales"].empty());
  }

  // A tax rate or currency changed at another till reaches this till's cart with the next
  // reload of the products, as a sale or a hold makes.
  void settingsChangedElsewhereReachTheCartAtTheNextReload() {
    const Json rice = product("Rice", 1000.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(rice["id"]));
    QCOMPARE(find<QLabel>("vatLabel")->text(), QString("VAT (0.0%)"));
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("₦1,000.00"));

    till().updateSettings({{"taxRate", 7.5}, {"currencySymbol", "GH₵"}});
    runTask(screen()._load(false));
    QCOMPARE(find<QLabel>("vatLabel")->text(), QString("VAT (7.5%)"));
    QCOMPARE(find<QLabel>("totalValue")->text(), QString("GH₵1,075.00"));
    QCOMPARE(screen().cart().lines.size(), 1);  // the cart stays as it was
  }

  // A held sale discarded at another till while this one shows the list: discarding it here
  // puts the server's answer on the error line and leaves the cart as it was.
  void discardingAHeldSaleGoneElsewhereSaysWhy() {
    const Json rice = product("Rice", 1250.00, "1001", 10);
    ownerPost("/api/held-sales", {{"items", {{{"productId", rice["id"]}, {"quantity", 1}}}},
                                  {"discountAmount", 0},
                                  {"consumptionCharge", 0},
                                  {"paymentMethod", "CASH"}});
    const std::string heldId = ownerGet("/api/held-sales")["heldSales"][0]["id"];
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(rice["id"]));
    QTest::mouseClick(find<QPushButton>("heldSalesButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("heldSalesDialog") != nullptr);
    expectOk(till().server().del("/api/held-sales/" + heldId, till().ownerToken()),
             "discarding at another till");
    visibleTopLevel("heldSalesDialog")->findChild<QPushButton*>("discardHeldSale")->click();
    QTRY_COMPARE(errorText(), QString("Held sale not found."));
    QCOMPARE(screen().cart().lines.size(), 1);
    QVERIFY(!screen().cart().heldSaleId);
  }

  // A held sale whose product has gone resumes without it; charging it stores the rest and
  // closes the held sale at the server.
  void aResumedSaleLeavesOutGoneProductsAndChargingClosesIt() {
    networkPrinter();
    const Json rice = product("Rice", 1250.00, "1001", 10);
    const Json gone = product("Gone", 10, "1003", 10);
    ownerPost("/api/held-sales", {{"items",
                                   {{{"productId", rice["id"]}, {"quantity", 1}},
                                    {{"productId", gone["id"]}, {"quantity", 2}}}},
                                  {"discountAmount", 0},
                                  {"consumptionCharge", 0},
                                  {"paymentMethod", "TRANSFER"},
                                  {"transferBank", "Lapo Bank"},
                                  {"idempotencyKey", "held-cart-key"}});
    const Json held = ownerGet("/api/held-sales")["heldSales"];
    QCOMPARE(held.size(), 1u);
    const Json heldId = held[0]["id"];
    expectOk(
        till().server().del("/api/products/" + gone["id"].get<std::string>(), till().ownerToken()),
        "deleting a product");
    openScreen();
    waitForProducts(1);
    QTest::mouseClick(find<QPushButton>("heldSalesButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("heldSalesDialog") != nullptr);
    QTest::mouseClick(visibleTopLevel("heldSalesDialog")->findChild<QWidget*>("heldSaleCard"),
                      Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(errorText(),
             QString("1 item(s) from this held sale are no longer available and were left out."));
    QCOMPARE(screen().cart().paymentMethod, QString("TRANSFER"));
    QCOMPARE(screen().cart().transferBank, QString("Other"));
    QCOMPARE(find<QLineEdit>("otherBankField")->text(), QString("Lapo Bank"));
    QVERIFY(find<QWidget>("otherBankField")->isVisible());
    // The cart keeps the key it was held with.
    QCOMPARE(screen().cart().idempotencyKey, QString("held-cart-key"));

    const Json sale = chargeAndStartNewSale();
    QVERIFY(!sale.is_null());
    QVERIFY(sale["heldSaleId"] == heldId);
    // The sale was sent under that key: the key now belongs to it, and the next cart has its own.
    auto client = till().server().client();
    const auto reused = client->Post(
        "/api/sales",
        {{"Authorization", "Bearer " + till().ownerToken()}, {"Idempotency-Key", "held-cart-key"}},
        Json{{"items", {{{"productId", rice["id"]}, {"quantity", 5}}}}, {"paymentMethod", "CARD"}}
            .dump(),
        "application/json");
    QVERIFY(reused);
    QCOMPARE(reused->status, 409);
    QVERIFY(screen().cart().idempotencyKey != QString("held-cart-key"));
    QCOMPARE(sale["items"].size(), 1u);
    QVERIFY(sale["items"][0]["productId"] == rice["id"]);
    QCOMPARE(sale["items"][0]["quantity"].get<double>(), 1.0);
    QCOMPARE(sale["total"].get<double>(), 1250.0);
    QVERIFY(sale["transferBank"] == "Lapo Bank");
    QVERIFY(ownerGet("/api/held-sales")["heldSales"].empty());
    QTRY_COMPARE(find<QPushButton>("heldSalesButton")->text(), QString("Held sales"));
    QCOMPARE(find<QLabel>("cartTitle")->text(), QString("Cart"));
    QCOMPARE(errorText(), QString());
    QVERIFY(!screen().cart().heldSaleId);
  }

  // What the server keeps of each way of paying: no tendered cash or change unless the sale is
  // in cash (even when an amount was typed before switching), and the bank as chosen or typed.
  void cardAndTransferSalesStoreTheirPaymentDetails() {
    networkPrinter();
    const Json rice = product("Rice", 1250.00, "1001", 50);
    struct Case {
      const char* method;
      const char* bank;       // the bank drop-down's choice; none when null
      const char* otherBank;  // typed into "Bank name" after choosing "Other"
      Json storedBank;
    };
    const Case cases[] = {
        {"Card", nullptr, nullptr, nullptr},
        {"Transfer", "GTBank", nullptr, "GTBank"},
        {"Transfer", "Other", "  Lapo Bank  ", "Lapo Bank"},
        {"Transfer", nullptr, nullptr, nullptr},
    };
    openScreen();
    waitForProducts(1);
    for (const Case& c : cases) {
      const QString label = QStringLiteral("%1/%2").arg(c.method, c.bank ? c.bank : "none");
      tapCard(QString::fromStdString(rice["id"]));
      choose("paymentMethod", "Cash");
      typeInto("tenderedField", "5000");
      choose("paymentMethod", c.method);
      if (c.bank != nullptr) choose("bankChoice", c.bank);
      if (c.otherBank != nullptr) typeInto("otherBankField", c.otherBank);

      const Json sale = chargeAndStartNewSale();
      QVERIFY2(!sale.is_null(), qPrintable(label));
      QVERIFY2(sale["paymentMethod"] == QString(c.method).toUpper().toStdString(),
               qPrintable(label));
      QVERIFY2(sale["amountTendered"].is_null(), qPrintable(label));
      QVERIFY2(sale["changeDue"].is_null(), qPrintable(label));
      QVERIFY2(sale["transferBank"] == c.storedBank,
               qPrintable(label + " " + QString::fromStdString(sale["transferBank"].dump())));
      QCOMPARE(sale["total"].get<double>(), 1250.0);
    }
    QCOMPARE(ownerGet("/api/sales")["sales"].size(), std::size(cases));
  }

  // The visible rows of the split panel, top to bottom.
  QList<QWidget*> splitRows() {
    QList<QWidget*> rows;
    for (QWidget* row : screen_->findChildren<QWidget*>("splitPart"))
      if (row->isVisible()) rows.append(row);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) {
      return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    return rows;
  }

  void setPart(int index, const QString& method, const QString& amount,
               const char* bank = nullptr) {
    QTRY_VERIFY(splitRows().size() > index);
    QWidget* row = splitRows().at(index);
    auto* combo = row->findChild<QComboBox*>("partMethod");
    combo->setCurrentIndex(combo->findText(method));
    emit combo->activated(combo->currentIndex());
    if (bank != nullptr) {
      auto* banks = splitRows().at(index)->findChild<QComboBox*>("partBank");
      banks->setCurrentIndex(banks->findText(bank));
      emit banks->activated(banks->currentIndex());
    }
    auto* field = splitRows().at(index)->findChild<QLineEdit*>("partAmount");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, amount);
  }

  void splitPaymentCoversTheTotalAndOnlyCashGivesChange() {
    networkPrinter();
    const Json rice = product("Rice", 1250.00, "1001", 50);
    struct Part {
      const char* method;
      const char* amount;
      const char* bank;
    };
    struct Case {
      std::vector<Part> parts;
      const char* standing;  // what the panel says under the parts
      bool charges;
      Json storedChange;
    };
    const Case cases[] = {
        {{{"Card", "1000", nullptr}}, "Still due: ₦250.00", false, nullptr},
        {{{"Card", "1000", nullptr}, {"Cash", "500", nullptr}}, "Change due: ₦250.00", true, 250.0},
        {{{"Card", "1000", nullptr}, {"Transfer", "250", "GTBank"}}, "Paid in full", true, nullptr},
        {{{"Card", "1300", nullptr}, {"Cash", "100", nullptr}},
         "Card and transfer come to more than the total.",
         false,
         nullptr},
        {{{"Card", "800", nullptr}, {"Card", "300", nullptr}, {"Cash", "200", nullptr}},
         "Change due: ₦50.00",
         true,
         50.0},
    };
    openScreen();
    waitForProducts(1);
    int stored = 0;
    for (const Case& c : cases) {
      const QString label = QString::fromUtf8(c.standing);
      tapCard(QString::fromStdString(rice["id"]));
      choose("paymentMethod", "Split");
      QTRY_COMPARE(splitRows().size(), 2);  // a new split starts with two empty parts
      QVERIFY(!find<QPushButton>("chargeButton")->isEnabled());
      for (int i = 0; i < static_cast<int>(c.parts.size()); ++i) {
        if (i >= 2) QTest::mouseClick(find<QPushButton>("addPartButton"), Qt::LeftButton);
        setPart(i, c.parts[i].method, c.parts[i].amount, c.parts[i].bank);
      }
      QTRY_COMPARE(find<QLabel>("splitStanding")->text(), label);
      QCOMPARE(find<QPushButton>("chargeButton")->isEnabled(), c.charges);
      if (!c.charges) {
        // Old rows linger hidden until deleted; a click on one of them is harmless.
        for (auto* remove : screen_->findChildren<QPushButton*>("removeLineButton"))
          remove->click();
        QTRY_VERIFY(screen().cart().isEmpty());
        continue;
      }
      QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
      QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
      auto* dialog = qobject_cast<SaleSuccessDialog*>(visibleTopLevel("saleSuccessDialog"));
      QCOMPARE(dialog->findChildren<QWidget*>("paymentPart").size(),
               static_cast<qsizetype>(c.parts.size()));
      const Json saleId = dialog->receipt().value("saleId", Json());
      dialog->findChild<QPushButton*>("newSaleButton")->click();
      QTRY_VERIFY(!screen().isBusy());
      ++stored;
      Json sale;
      const Json sales = ownerGet("/api/sales")["sales"];
      for (const Json& listed : sales)
        if (listed["id"] == saleId) sale = listed;
      QVERIFY2(sale["paymentMethod"] == "SPLIT", sale.dump().c_str());
      QCOMPARE(sale["payments"].size(), c.parts.size());
      for (std::size_t i = 0; i < c.parts.size(); ++i) {
        const Json& part = sale["payments"][i];
        const Json expected = {{"method", QString(c.parts[i].method).toUpper().toStdString()},
                               {"amount", QString(c.parts[i].amount).toDouble()},
                               {"transferBank", c.parts[i].bank ? Json(c.parts[i].bank) : Json()}};
        QVERIFY2(part["method"] == expected["method"] && part["amount"] == expected["amount"] &&
                     part["transferBank"] == expected["transferBank"],
                 part.dump().c_str());
      }
      QVERIFY2(sale["changeDue"] == c.storedChange, sale.dump().c_str());
      // The next customer starts on cash; a split chosen again starts from empty parts.
      QCOMPARE(screen().cart().paymentMethod, QString("CASH"));
      QTRY_COMPARE(splitRows().size(), 0);
    }
    QCOMPARE(ownerGet("/api/sales")["sales"].size(), static_cast<std::size_t>(stored));
  }

  void printsOnTheDefaultUsbPrinterWithTheCoreBytes() {
    ownerPost(
        "/api/printers",
        {{"name", "Counter"}, {"type", "USB"}, {"address", "XP-58 Front"}, {"isDefault", true}});
    const Json rice = product("Rice", 1250.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    tapCard(QString::fromStdString(rice["id"]));
    typeInto("tenderedField", "2000");
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    auto* dialog = qobject_cast<SaleSuccessDialog*>(visibleTopLevel("saleSuccessDialog"));
    QTRY_COMPARE(spooler_->jobs().size(), 1);
    const auto job = spooler_->jobs().first();
    QCOMPARE(job.first, QString("XP-58 Front"));  // the system queue, not the till's own name
    const std::string expected = orvanta::buildReceiptEscPos(dialog->receipt());
    QCOMPARE(job.second.toStdString(), expected);
    // The printer took the job: now the dialog says the drawer opened.
    QTRY_COMPARE(dialog->findChild<QLabel*>("printStatus")->text(),
                 QString("Receipt printed · drawer opened"));
    dialog->findChild<QPushButton*>("newSaleButton")->click();
    QTRY_VERIFY(!screen().isBusy());
  }

  // Pays cash for one of `product` and waits for the sale-complete dialog.
  SaleSuccessDialog* sellOne(const Json& product, const char* method = "Cash") {
    tapCard(QString::fromStdString(product["id"]));
    if (QString(method) == "Cash") {
      typeInto("tenderedField", "5000");
    } else {
      auto* combo = find<QComboBox>("paymentMethod");
      const int index = combo->findText(method);
      combo->setCurrentIndex(index);
      emit combo->activated(index);
    }
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return visibleTopLevel("saleSuccessDialog") != nullptr; }))
      return nullptr;
    return qobject_cast<SaleSuccessDialog*>(visibleTopLevel("saleSuccessDialog"));
  }

  static QString printStatus(SaleSuccessDialog* dialog) {
    return dialog->findChild<QLabel*>("printStatus")->text();
  }

  void aNetworkDefaultPrinterPrintsTheSaleAndOpensTheDrawer() {
    networkPrinter();
    const Json rice = product("Rice", 1250.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    SaleSuccessDialog* dialog = sellOne(rice);
    QVERIFY(dialog != nullptr);
    QTRY_COMPARE(listening_->jobs(), 1);
    QCOMPARE(listening_->received().toStdString(), orvanta::buildReceiptEscPos(dialog->receipt()));
    QTRY_COMPARE(printStatus(dialog), QString("Receipt printed · drawer opened"));
    QCOMPARE(dialog->findChild<QLabel*>("receiptNumber")->text(), QString("Receipt INV-000001"));
    QVERIFY(listening_->received().contains("Receipt: INV-000001\n"));
    QVERIFY(spooler_->jobs().isEmpty());
    dialog->findChild<QPushButton*>("newSaleButton")->click();
    QTRY_VERIFY(!screen().isBusy());
  }

  void aCardSaleLeavesTheDrawerShutUnlessThePrinterOpensItForCards() {
    const Json printer = ownerPost("/api/printers", {{"name", "Counter"},
                                                     {"type", "USB"},
                                                     {"address", "XP-58"},
                                                     {"isDefault", true}})["printer"];
    const Json rice = product("Rice", 1250.00, "1001", 10);
    const QByteArray kick("\x1B\x70\x00\x19\xFA", 5);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    SaleSuccessDialog* dialog = sellOne(rice, "Card");
    QVERIFY(dialog != nullptr);
    QTRY_COMPARE(spooler_->jobs().size(), 1);
    QVERIFY(!spooler_->jobs()[0].second.endsWith(kick));
    QVERIFY(spooler_->jobs()[0].second.contains("Paid by card\n"));
    QTRY_COMPARE(printStatus(dialog), QString("Receipt printed"));
    dialog->findChild<QPushButton*>("newSaleButton")->click();
    QTRY_VERIFY(!screen().isBusy());

    // Set to open the drawer for cards too, on an 80 mm roll.
    expectOk(till().server().put("/api/printers/" + printer["id"].get<std::string>(),
                                 {{"drawerForCardAndTransfer", true}, {"paperColumns", 48}},
                                 till().ownerToken()),
             "PUT printer");
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    dialog = sellOne(rice, "Card");
    QVERIFY(dialog != nullptr);
    QTRY_COMPARE(spooler_->jobs().size(), 2);
    QVERIFY(spooler_->jobs()[1].second.endsWith(kick));
    QVERIFY(spooler_->jobs()[1].second.contains(QByteArray(48, '-') + '\n'));
    QTRY_COMPARE(printStatus(dialog), QString("Receipt printed · drawer opened"));
  }

  void aDefaultPrinterThisPcCannotDriveIsNamedInTheDialog() {
    ownerPost("/api/printers", {{"name", "Handheld"},
                                {"type", "BLUETOOTH"},
                                {"address", "AA:BB:CC:DD:EE:FF"},
                                {"isDefault", true}});
    const Json rice = product("Rice", 1250.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    SaleSuccessDialog* dialog = sellOne(rice);
    QVERIFY(dialog != nullptr);
    QTRY_COMPARE(printStatus(dialog),
                 QString("Receipt not printed: Handheld is a Bluetooth printer, which this PC does "
                         "not drive"));
    // Printing again cannot help, so the dialog goes on closing by itself.
    QVERIFY(!dialog->findChild<QPushButton*>("printAgainButton")->isVisible());
    QVERIFY(dialog->findChild<QPushButton*>("newSaleButton")->text().startsWith("New sale · "));
  }

  void anUnreachablePrinterSaysSoAndPrintsAgain() {
    const int dead = test_support::closedPort();
    const Json printer = networkPrinter(dead);
    const Json rice = product("Rice", 1250.00, "1001", 10);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    SaleSuccessDialog* dialog = sellOne(rice);
    QVERIFY(dialog != nullptr);
    QTRY_COMPARE(printStatus(dialog),
                 QString("Receipt not printed: Could not reach the printer at 127.0.0.1:%1 — "
                         "Print again")
                     .arg(dead));
    QCOMPARE(dialog->findChild<QPushButton*>("newSaleButton")->text(), QString("New sale"));
    QVERIFY(dialog->isVisible());

    // The printer is back (on another port): the same receipt prints, drawer kick and all.
    listening_ = std::make_unique<test_support::ListeningPrinter>();
    expectOk(till().server().put("/api/printers/" + printer["id"].get<std::string>(),
                                 {{"port", listening_->port()}}, till().ownerToken()),
             "PUT printer");
    dialog->findChild<QPushButton*>("printAgainButton")->click();
    QTRY_COMPARE(listening_->jobs(), 1);
    QCOMPARE(listening_->received().toStdString(), orvanta::buildReceiptEscPos(dialog->receipt()));
    QTRY_COMPARE(printStatus(dialog), QString("Receipt printed · drawer opened"));
    QVERIFY(!dialog->findChild<QPushButton*>("printAgainButton")->isVisible());
    QCOMPARE(ownerGet("/api/sales")["sales"].size(), std::size_t(1));
  }

  void superAdminIsOfferedThePrintersTheSystemKnows() {
    orvanta::systemPrinterSource() = [] {
      return QList<orvanta::SystemPrinter>{{"XP-58", "XP-58"}, {"Office Laser", "Office_Laser"}};
    };
    const Json rice = product("Rice", 100, "1001", 10);
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(rice["id"]));
    auto* method = find<QComboBox>("paymentMethod");
    method->setCurrentIndex(1);
    emit method->activated(1);
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    // The total and change stay readable: the question comes once the sale-complete dialog
    // has closed.
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    QTest::qWait(100);
    QVERIFY(visibleTopLevel("printerPromptDialog") == nullptr);
    visibleTopLevel("saleSuccessDialog")->findChild<QPushButton*>("newSaleButton")->click();
    QTRY_VERIFY(visibleTopLevel("printerPromptDialog") != nullptr);
    QWidget* prompt = visibleTopLevel("printerPromptDialog");
    const auto rows = prompt->findChildren<QPushButton*>("detectedPrinterRow");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1]->text(), QString("Office Laser"));
    rows[1]->click();
    QTRY_VERIFY(visibleTopLevel("printerPromptDialog") == nullptr);
    QTRY_VERIFY([&] {
      const Json printers = ownerGet("/api/printers");
      return printers["printers"].size() == 1;
    }());
    const Json printers = ownerGet("/api/printers");
    const Json& made = printers["printers"][0];
    QVERIFY(made["name"] == "Office Laser");
    QVERIFY(made["address"] == "Office_Laser");
    QVERIFY(made["type"] == "USB");
    QVERIFY(made["isDefault"] == true);
    QVERIFY(spooler_->jobs().isEmpty());  // the sale that led to the prompt is not printed

    if (QWidget* dialog = visibleTopLevel("saleSuccessDialog")) {
      dialog->findChild<QPushButton*>("newSaleButton")->click();
    }
    QTRY_VERIFY(!screen().isBusy());
    // The next sale prints on it, and the prompt does not come back.
    tapCard(QString::fromStdString(rice["id"]));
    method->setCurrentIndex(1);
    emit method->activated(1);
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    QTRY_COMPARE(spooler_->jobs().size(), 1);
    // On the system's own queue name, which differs from the name shown to the user.
    QCOMPARE(spooler_->jobs()[0].first, QString("Office_Laser"));
    QVERIFY(visibleTopLevel("printerPromptDialog") == nullptr);
  }

  void aSinglePrinterIsSetUpWithoutAsking() {
    orvanta::systemPrinterSource() = [] {
      return QList<orvanta::SystemPrinter>{{"XP-58", "XP-58"}};
    };
    const Json rice = product("Rice", 100, "1001", 10);
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(rice["id"]));
    typeInto("tenderedField", "100");
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(screen_.get()) != nullptr);
    QCOMPARE(currentNotice(screen_.get())->text(),
             QString("Printer detected and set up automatically: XP-58"));
    const Json printers = ownerGet("/api/printers");
    QCOMPARE(printers["printers"].size(), std::size_t(1));
  }

  void aCashierWithoutAPrinterGetsNoPrompt() {
    orvanta::systemPrinterSource() = [] {
      return QList<orvanta::SystemPrinter>{{"XP-58", "XP-58"}, {"Other", "Other"}};
    };
    const Json rice = product("Rice", 100, "1001", 10);
    till().signIn(QStringLiteral("SUPERVISOR"));
    openScreen();
    waitForProducts(1);
    tapCard(QString::fromStdString(rice["id"]));
    typeInto("tenderedField", "100");
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    QTest::qWait(100);
    QVERIFY(visibleTopLevel("printerPromptDialog") == nullptr);
    // Nothing printed: the dialog says so rather than claim a drawer opened.
    QCOMPARE(visibleTopLevel("saleSuccessDialog")->findChild<QLabel*>("printStatus")->text(),
             QString("Receipt not printed: no receipt printer is set up"));
  }

  void aLargeCatalogueArrivesWhole() {
    // Pictures make the list answer large enough to come in several pieces and to be read on a
    // worker; names outside ASCII must come through the raw UTF-8 reading untouched.
    // Random bytes: compressed, the answer stays large too.
    QByteArray noise(120 * 1024, Qt::Uninitialized);
    std::mt19937 random(7);
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(random() % 256);
    const std::string picture = "data:image/png;base64," + noise.toBase64().toStdString();
    QStringList made;
    for (int i = 0; i < 6; ++i) {
      const QString name = QStringLiteral("Ọ̀gẹ̀dẹ̀ ₦ %1").arg(i);
      const Json answer = ownerPost("/api/products", {{"name", name.toStdString()},
                                                      {"sellingPrice", 100 + i},
                                                      {"barcode", "99" + std::to_string(i)},
                                                      {"stockQty", 5},
                                                      {"imageUrl", picture}});
      QVERIFY(answer.dump().size() > 100 * 1024);
      made << name;
    }
    QVERIFY(till().server().get("/api/products", till().ownerToken()).body.size() > 700 * 1024);
    openScreen();
    waitForProducts(6);
    QStringList loaded;
    for (const Product& p : screen().products()) {
      loaded << p.name;
      QCOMPARE(p.imageUrl.value_or(QString()).size(), static_cast<qsizetype>(picture.size()));
    }
    loaded.sort();
    QCOMPARE(loaded, made);
    find<QLineEdit>("sellSearch")->setText(QStringLiteral("ọ̀gẹ̀dẹ̀ ₦ 4"));
    QCOMPARE(find<QLabel>("productCount")->text(), QString("1 item"));
    typeInto("sellSearch", "995");
    QTest::keyClick(find<QLineEdit>("sellSearch"), Qt::Key_Return);
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(screen().cart().lines[0].product.name, made[5]);

    // As a till reaching its server over a network reads it: compressed, still large enough
    // for the worker, and decompressed there into the same products.
    const orvanta::CatalogueAnswer compressed = runTask(
        orvanta::readCatalogue(*till().state().api(), std::nullopt, orvanta::Compression::Always));
    QVERIFY(compressed.whole.has_value());
    QVERIFY(compressed.whole->toList() == screen().products().toList());

    // The server's compressed bytes, whole and cut off on the way: a cut-off answer fails
    // rather than giving part of the list.
    auto client = till().server().client();
    client->set_decompress(false);
    const auto reply = client->Get(
        "/api/products",
        {{"Authorization", "Bearer " + till().ownerToken()}, {"Accept-Encoding", "gzip"}});
    QVERIFY(reply && reply->status == 200);
    QCOMPARE(QString::fromStdString(reply->get_header_value("Content-Encoding")), QString("gzip"));
    const QByteArray gzip = QByteArray::fromStdString(reply->body);
    QVERIFY(gzip.size() > 256 * 1024);
    struct Pieces : orvanta::ChunkSource {
      QByteArray rest;
      bool next(QByteArray& chunk) override {
        if (rest.isEmpty()) return false;
        chunk = rest.left(4096);
        rest.remove(0, chunk.size());
        return true;
      }
    };
    Pieces whole;
    whole.rest = gzip;
    orvanta::InflatingSource inflating(whole);
    QList<Product> read;
    orvanta::readProductList(inflating, [&read](Product&& p) { read.append(std::move(p)); });
    QVERIFY(read == screen().products().toList());
    Pieces cut;
    cut.rest = gzip.left(gzip.size() / 2);
    orvanta::InflatingSource inflatingCut(cut);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             orvanta::readProductList(inflatingCut, [](Product&&) {}));
  }

  void afterASaleTheHeldListMatchesAFullReload() {
    networkPrinter();
    const Json milk = product("Milk", 800, "111");
    const Json tea = product("Tea", 300, "222");
    const Json zinc = product("Zinc", 50, "333");
    product("Yam", 90, "555");
    openScreen();
    waitForProducts(4);

    // Changes made at another till while this one holds its list: a rename that moves a product
    // to the front, a deletion and a new product.
    const std::string token = till().ownerToken();
    expectOk(till().server().put("/api/products/" + tea["id"].get<std::string>(),
                                 {{"name", "Aardvark tea"}, {"sellingPrice", 310}}, token),
             "PUT tea");
    expectOk(till().server().del("/api/products/" + zinc["id"].get<std::string>(), token),
             "DELETE zinc");
    product("Bread", 120, "444");

    typeBurst("111", 8000);
    QTRY_COMPARE(screen().cart().lines.size(), 1);
    typeInto("tenderedField", "1000");
    QVERIFY(!chargeAndStartNewSale().is_null());

    const QList<Product> full =
        orvanta::readProductList(
            QByteArray::fromStdString(till().server().get("/api/products", token).body))
            .products;
    QTRY_VERIFY(screen().products() == full);
    QCOMPARE(full.size(), 4);
    QCOMPARE(full[0].name, QString("Aardvark tea"));
    const auto sold = std::find_if(full.cbegin(), full.cend(), [&](const Product& p) {
      return p.id == QString::fromStdString(milk["id"].get<std::string>());
    });
    QVERIFY(sold != full.cend());
    QCOMPARE(sold->stockQty, 9.0);

    // Back again with nothing changed: the list stays as it is.
    runTask(screen()._load());
    QVERIFY(screen().products() == full);
  }

  void aHungPrinterDoesNotHoldUpTheTill() {
    QTemporaryDir logs;
    hung_ = std::make_shared<HungSpooler>();
    orvanta::receiptPrinterSetup() = {hung_, logs.path(), std::chrono::milliseconds(300)};
    ownerPost(
        "/api/printers",
        {{"name", "Counter"}, {"type", "USB"}, {"address", "XP-58 Front"}, {"isDefault", true}});
    const Json rice = product("Rice", 1250.00, "1001", 10);
    const QString riceId = QString::fromStdString(rice["id"]);
    openScreen();
    waitForProducts(1);
    QTRY_COMPARE(screen().printers().size(), 1);
    tapCard(riceId);
    typeInto("tenderedField", "2000");
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);

    // The sale is stored and confirmed while the job sits in the spooler.
    QTRY_VERIFY(visibleTopLevel("saleSuccessDialog") != nullptr);
    QTRY_COMPARE(hung_->started(), 1);
    QCOMPARE(ownerGet("/api/sales")["sales"].size(), std::size_t(1));

    // The till gives up waiting and says so in the print log.
    QTRY_COMPARE(logLines(logs.path()).size(), 1);
    const QString line = logLines(logs.path()).first();
    QVERIFY2(line.endsWith(R"( printer="Counter" queue="XP-58 Front" -> timed out)"),
             qPrintable(line));
    QCOMPARE(hung_->finished(), 0);
    QTRY_COMPARE(visibleTopLevel("saleSuccessDialog")->findChild<QLabel*>("printStatus")->text(),
                 QString("Receipt not printed: Counter did not take the job (is it on?) — Print "
                         "again"));

    // The next sale can start while the job is still stuck.
    visibleTopLevel("saleSuccessDialog")->findChild<QPushButton*>("newSaleButton")->click();
    QTRY_VERIFY(!screen().isBusy());
    QVERIFY(screen().cart().isEmpty());
    tapCard(riceId);
    QCOMPARE(screen().cart().lines.size(), 1);
    QCOMPARE(find<QPushButton>("chargeButton")->text(), QString("Charge ₦1,250.00"));
    QVERIFY(find<QPushButton>("chargeButton")->isEnabled());
    QCOMPARE(hung_->finished(), 0);

    // When the spooler finally answers, its late outcome is dropped.
    hung_->release();
    QTRY_COMPARE(hung_->finished(), 1);
    QTest::qWait(200);  // room for a stray log write to land
    QCOMPARE(logLines(logs.path()).size(), 1);
    QCOMPARE(screen().cart().lines.size(), 1);
  }
};

QTEST_MAIN(SellScreenTest)
#include "sell_screen_test.moc"
