#pragma once

// Driving the sell screen against the real server, as a cashier would: products made as the
// owner, scanner bursts through the window, clicks on cart lines and Charge. Shared by the sell
// screen's smaller test files; each test class owns one of these for a test.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "screens/selling/product_card.h"
#include "screens/selling/sale_success_dialog.h"
#include "screens/selling/sell_screen.h"
#include "support/till_fixture.h"
#include "widgets/error_banner.h"

namespace test_support {

inline QWidget* visibleTopLevel(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == objectName && widget->isVisible()) return widget;
  }
  return nullptr;
}

class SellDriving {
 public:
  using Json = nlohmann::json;

  // A shop signed in as the owner, with a default printer the till does not print to itself
  // (so no printer set-up question comes up), and a key clock the test moves on.
  SellDriving() {
    till_ = std::make_unique<TillFixture>();
    till_->runSetup(QStringLiteral("Corner Shop"), QStringLiteral("RETAIL"));
    till_->signIn(QStringLiteral("SUPER_ADMIN"));
    ownerPost("/api/printers", {{"name", "Kitchen"},
                                {"type", "NETWORK"},
                                {"host", "192.0.2.1"},
                                {"port", 9100},
                                {"isDefault", true}});
    SellScreen::setKeyClock([this] { return clock_; });
  }
  ~SellDriving() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
        dialog->reject();
    }
    screen_.reset();
    till_.reset();
    SellScreen::setKeyClock(nullptr);
  }

  TillFixture& till() { return *till_; }
  SellScreen& screen() { return *screen_; }
  const Cart& cart() { return screen_->cart(); }

  Json ownerGet(const std::string& path) {
    return expectOk(till().server().get(path, till().ownerToken()), "GET " + path);
  }
  Json ownerPost(const std::string& path, const Json& body) {
    return expectOk(till().server().post(path, body, till().ownerToken()), "POST " + path);
  }

  Json product(const char* name, double price, const char* barcode) {
    const Json answer = ownerPost("/api/products", {{"name", name},
                                                    {"sellingPrice", price},
                                                    {"barcode", barcode},
                                                    {"stockQty", 50},
                                                    {"lowStockThreshold", 2}});
    return answer.contains("product") ? answer["product"] : answer;
  }

  // Opens a sell screen on `state` (the fixture's own by default) and waits for its products.
  void openScreen(int products, AppState* state = nullptr) {
    screen_ = std::make_unique<SellScreen>(state != nullptr ? *state : till().state());
    screen_->resize(1200, 800);
    screen_->show();
    if (!QTest::qWaitForWindowExposed(screen_.get())) throw std::runtime_error("not exposed");
    screen_->activateWindow();
    if (!QTest::qWaitForWindowActive(screen_.get())) throw std::runtime_error("not active");
    if (!QTest::qWaitFor([&] { return screen_->products().size() == products; }))
      throw std::runtime_error("the products did not load");
  }
  void closeScreen() { screen_.reset(); }

  // A scanner burst: the code 5 ms a key, then Enter, as the platform delivers keys (to the
  // window, which hands them to the focus widget).
  void scan(const QString& code) {
    clock_ += 500'000;  // well apart from any key before
    for (QChar c : code) key(static_cast<Qt::Key>(c.unicode()), QString(c));
    key(Qt::Key_Return, QStringLiteral("\r"));
  }

  void tapCard(const Json& product) {
    const QString id = QString::fromStdString(product["id"]);
    for (ProductCard* card : screen_->findChildren<ProductCard*>("productCard")) {
      if (card->product().id == id && card->isVisible()) {
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        return;
      }
    }
    throw std::runtime_error("no card for " + product["name"].get<std::string>());
  }

  // The shown cart line of the product, once it is laid out (rows that went linger hidden until
  // deleted; a new row shows and gets its place once the event loop has run).
  QWidget* lineOf(const Json& product) {
    const QString id = QString::fromStdString(product["id"]);
    QWidget* found = nullptr;
    QTest::qWaitFor([&] {
      for (QWidget* row : screen_->findChildren<QWidget*>("cartLine")) {
        if (row->isVisible() && row->property("productId").toString() == id &&
            row->findChild<QWidget*>("quantityField")->height() > 0)
          found = row;
      }
      return found != nullptr;
    });
    return found;
  }
  QLineEdit* quantityOf(const Json& product) {
    QWidget* row = lineOf(product);
    return row != nullptr ? row->findChild<QLineEdit*>("quantityField") : nullptr;
  }
  QPushButton* removeButtonOf(const Json& product) {
    QWidget* row = lineOf(product);
    return row != nullptr ? row->findChild<QPushButton*>("removeLineButton") : nullptr;
  }
  // The product ids of the shown cart lines, top to bottom.
  QStringList shownLineIds() {
    QList<QWidget*> rows;
    for (QWidget* row : screen_->findChildren<QWidget*>("cartLine"))
      if (row->isVisible()) rows << row;
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList ids;
    for (QWidget* row : rows) ids << row->property("productId").toString();
    return ids;
  }

  // The cursor put in a field with a click, as the cashier does.
  bool clickInto(QLineEdit* field) {
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    return QTest::qWaitFor([&] { return field->hasFocus(); });
  }

  template <typename T>
  T* find(const char* name) {
    T* child = screen_->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
    return child;
  }
  QString errorText() { return screen_->findChild<ErrorBanner*>()->message(); }

  void choose(const char* comboName, const QString& entry) {
    auto* combo = find<QComboBox>(comboName);
    const int index = combo->findText(entry);
    if (index < 0) throw std::runtime_error("no entry " + entry.toStdString());
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  void typeInto(const char* fieldName, const QString& text) {
    auto* field = find<QLineEdit>(fieldName);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  SaleSuccessDialog* saleCompleteDialog() {
    return qobject_cast<SaleSuccessDialog*>(visibleTopLevel(QStringLiteral("saleSuccessDialog")));
  }

  // Presses Charge and waits for the sale-complete dialog; null when none came up.
  SaleSuccessDialog* charge() {
    QTest::mouseClick(find<QPushButton>("chargeButton"), Qt::LeftButton);
    QTest::qWaitFor([&] { return saleCompleteDialog() != nullptr; });
    return saleCompleteDialog();
  }
  // Closes the sale-complete dialog with "New sale" and waits for checkout to end.
  bool startNewSale() {
    SaleSuccessDialog* dialog = saleCompleteDialog();
    if (dialog == nullptr) return false;
    dialog->findChild<QPushButton*>("newSaleButton")->click();
    return QTest::qWaitFor([&] { return !screen_->isBusy(); });
  }

  // The stored sales, newest first, as the server lists them.
  Json sales() { return ownerGet("/api/sales")["sales"]; }

 private:
  static Json expectOk(const orvanta::test::Reply& reply, const std::string& what) {
    if (reply.status < 200 || reply.status > 299)
      throw std::runtime_error(what + " failed: " + std::to_string(reply.status) + " " +
                               reply.body);
    return reply.json;
  }

  void key(Qt::Key code, const QString& text) {
    clock_ += 5000;
    QWindow* window = screen_->window()->windowHandle();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
  }

  std::unique_ptr<TillFixture> till_;
  std::unique_ptr<SellScreen> screen_;
  qint64 clock_ = 1'000'000;
};

}  // namespace test_support
