// A basket outlives the till: kept on disk as it changes, offered back by the next sell screen
// when the till ended without selling it (here a till process killed mid-basket), and gone once
// it is sold, emptied or held.
//
// The killed till is this executable started again with ORVANTA_BASKET_TILL set: it signs in on
// the test's server, rings up a basket on a real sell screen, says so on its output and waits to
// be killed.

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>

#include "screens/common/dialogs.h"
#include "sell_driving.h"
#include "state/basket_store.h"
#include "support/dialog_answers.h"
#include "support/run_task.h"

using Json = nlohmann::json;
using test_support::DialogAnswers;
using test_support::SellDriving;

namespace {

const char* const kTillMode = "ORVANTA_BASKET_TILL";

// The killed till: Tea x2, Milk x1, a typed discount and cash tendered; prints the cart's key
// once all of it is on disk.
int ringUpAndWait() {
  AppState state(qEnvironmentVariable("ORVANTA_BASKET_PREFERENCES"),
                 qEnvironmentVariable("ORVANTA_BASKET_SERVER"));
  test_support::runTask(state.bootstrap());
  test_support::runTask(state.login(qEnvironmentVariable("ORVANTA_BASKET_EMAIL"),
                                    qEnvironmentVariable("ORVANTA_BASKET_PASSWORD")));
  qint64 clock = 1'000'000;
  SellScreen::setKeyClock([&] { return clock; });
  SellScreen screen(state);
  screen.resize(1200, 800);
  screen.show();
  if (!QTest::qWaitForWindowExposed(&screen) ||
      !QTest::qWaitFor([&] { return screen.products().size() == 2; }))
    return 2;
  auto key = [&](Qt::Key code, const QString& text) {
    clock += 5000;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(screen.windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(screen.windowHandle(), &release);
  };
  for (const QString code :
       {QStringLiteral("4400"), QStringLiteral("12345678"), QStringLiteral("4400")}) {
    clock += 500'000;
    for (QChar c : code) key(static_cast<Qt::Key>(c.unicode()), QString(c));
    key(Qt::Key_Return, QStringLiteral("\r"));
  }
  for (const auto& [name, text] : {std::pair{"discountField", "100"}, {"tenderedField", "5000"}}) {
    auto* field = screen.findChild<QLineEdit*>(QString::fromLatin1(name));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
  }
  // Killed once the basket is on disk: a change made just before a crash may be lost.
  const bool kept = QTest::qWaitFor([&] {
    const auto saved = BasketStore(state.basketPath()).saved();
    return saved && saved->basket["lines"].size() == 2 && saved->basket["tenderedText"] == "5000";
  });
  if (!kept) return 3;
  std::printf("ready %s\n", qPrintable(screen.cart().idempotencyKey));
  std::fflush(stdout);
  return QApplication::exec();
}

}  // namespace

class BasketRecoveryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SellDriving> sell_;
  std::unique_ptr<DialogAnswers> answers_;
  Json tea_, milk_;

  SellDriving& sell() { return *sell_; }
  QString basketPath() { return sell().till().state().basketPath(); }
  bool basketKept() { return QFile::exists(basketPath()); }

  // The question as the next screen must ask it, with the time the basket was last changed.
  QString expectedQuestion(const QString& path, const QString& rest) {
    const auto saved = BasketStore(path).saved();
    if (!saved) return QStringLiteral("<no basket kept>");
    return QStringLiteral("Restore the basket from ") +
           saved->savedAt.toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" — ") +
           rest;
  }

  // Tea x2 and Milk, 50 off, by transfer from Kuda.
  void ringUp() {
    for (const char* code : {"4400", "12345678", "4400"}) sell().scan(QString::fromLatin1(code));
    QTRY_COMPARE(sell().cart().lines.size(), 2);
    sell().typeInto("discountField", QStringLiteral("50"));
    sell().choose("paymentMethod", QStringLiteral("Transfer"));
    sell().choose("bankChoice", QStringLiteral("Kuda"));
    QTRY_VERIFY(basketKept());
  }

 private slots:
  void init() {
    sell_ = std::make_unique<SellDriving>();
    answers_ = std::make_unique<DialogAnswers>();
    tea_ = sell().product("Tea", 300, "4400");
    milk_ = sell().product("Milk", 800, "12345678");
  }
  void cleanup() {
    answers_.reset();
    sell_.reset();
  }

  // The till process is killed with a basket on screen; started again, it offers the basket
  // back, and charging it sells what was rung up, under the key it had.
  void aBasketOutlivesAKilledTill() {
    QTemporaryDir folder;
    const QString preferences = folder.filePath(QStringLiteral("preferences.ini"));
    const auto owner = sell().till().account(QStringLiteral("SUPER_ADMIN"));
    QProcess till;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kTillMode), QStringLiteral("1"));
    environment.insert(QStringLiteral("ORVANTA_BASKET_PREFERENCES"), preferences);
    environment.insert(QStringLiteral("ORVANTA_BASKET_SERVER"), sell().till().baseUrl());
    environment.insert(QStringLiteral("ORVANTA_BASKET_EMAIL"), owner.email);
    environment.insert(QStringLiteral("ORVANTA_BASKET_PASSWORD"), owner.password);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    till.setProcessEnvironment(environment);
    till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    till.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(till.waitForStarted());
    QByteArray said;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   said += till.readAllStandardOutput();
                   return said.contains('\n') || till.state() == QProcess::NotRunning;
                 },
                 60'000),
             said.constData());
    QVERIFY2(said.startsWith("ready "), said.constData());
    const QString key = QString::fromUtf8(said.mid(6).trimmed());
    ::kill(static_cast<pid_t>(till.processId()), SIGKILL);
    QVERIFY(till.waitForFinished());
    QCOMPARE(till.exitStatus(), QProcess::CrashExit);

    // What the killed till left: its basket, for its owner only, without the session token.
    AppState restarted(preferences, sell().till().baseUrl());
    QFile basket(restarted.basketPath());
    QVERIFY(basket.open(QIODevice::ReadOnly));
    QCOMPARE(basket.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions{});
    const QString token = QSettings(preferences, QSettings::IniFormat)
                              .value(QStringLiteral("zentil_token"))
                              .toString();
    QVERIFY(token.size() > 20);
    QVERIFY(!basket.readAll().contains(token.toUtf8()));
    test_support::runTask(restarted.bootstrap());
    QVERIFY(restarted.user());
    const QString expected = expectedQuestion(restarted.basketPath(), "3 items, ₦1,300.00?");
    answers_->confirmNext(true);
    sell().openScreen(2, &restarted);
    QTRY_COMPARE(answers_->questions().size(), 1);
    QCOMPARE(answers_->questions()[0].title, expected);
    QTRY_COMPARE(sell().cart().lines.size(), 2);
    QCOMPARE(sell().cart().lines[0].product.id, QString::fromStdString(tea_["id"]));
    QCOMPARE(sell().cart().lines[0].quantity, 2);
    QCOMPARE(sell().cart().lines[1].quantity, 1);
    QCOMPARE(sell().cart().discountText, QString("100"));
    QCOMPARE(sell().cart().tenderedText, QString("5000"));
    QCOMPARE(sell().cart().idempotencyKey, key);
    QTRY_COMPARE(sell().shownLineIds().size(), 2);

    QVERIFY(sell().charge());
    QVERIFY(sell().startNewSale());
    const Json sales = sell().sales();
    QCOMPARE(sales.size(), 1u);
    QCOMPARE(sales[0]["total"].get<double>(), 1300.0);
    QCOMPARE(sales[0]["changeDue"].get<double>(), 3700.0);
    QTRY_VERIFY(!QFile::exists(restarted.basketPath()));
    sell().closeScreen();
  }

  // A basket left on a screen that went without selling it comes back whole on the next one;
  // a product deleted meanwhile is left out and said so.
  void theNextScreenOffersTheBasketBack() {
    sell().openScreen(2);
    ringUp();
    const QString key = sell().cart().idempotencyKey;
    sell().closeScreen();
    QVERIFY(basketKept());
    sell().till().server().del("/api/products/" + milk_["id"].get<std::string>(),
                               sell().till().ownerToken());
    const QString expected = expectedQuestion(basketPath(), "2 items, ₦550.00?");

    answers_->confirmNext(true);
    sell().openScreen(1);
    QTRY_COMPARE(answers_->questions().size(), 1);
    QCOMPARE(answers_->questions()[0].title, expected);
    QCOMPARE(answers_->questions()[0].confirmLabel, QString("Restore"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    QCOMPARE(sell().cart().lines[0].quantity, 2);
    QCOMPARE(sell().cart().discountText, QString("50"));
    QCOMPARE(sell().cart().paymentMethod, QString("TRANSFER"));
    QCOMPARE(sell().cart().transferBank, QString("Kuda"));
    QCOMPARE(sell().cart().idempotencyKey, key);
    QCOMPARE(sell().errorText(),
             QString("1 item(s) from this basket are no longer available and were left out."));
    QCOMPARE(sell().find<QPushButton>("chargeButton")->text(), QString("Charge ₦550.00"));
    QTRY_VERIFY(basketKept());
  }

  // Discard drops the basket: the screen starts empty, and the next one asks nothing.
  void aDiscardedBasketIsGone() {
    sell().openScreen(2);
    ringUp();
    sell().closeScreen();
    answers_->confirmNext(false);
    sell().openScreen(2);
    QTRY_COMPARE(answers_->questions().size(), 1);
    QTRY_VERIFY(!basketKept());
    QVERIFY(sell().cart().isEmpty());
    sell().closeScreen();
    sell().openScreen(2);
    QTest::qWait(200);
    QCOMPARE(answers_->questions().size(), 1);
  }

  // A file that is no basket (cut short, or from a newer till) is not offered; the cart on
  // screen takes its place.
  void aFileThatIsNoBasketIsNotOffered_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("cut short") << QByteArray("{\"version\":1,\"lines\":[{\"produ");
    QTest::newRow("another version") << QByteArray("{\"version\":2,\"lines\":[]}");
  }
  void aFileThatIsNoBasketIsNotOffered() {
    QFETCH(QByteArray, bytes);
    QFile file(basketPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    sell().openScreen(2);
    sell().scan(QStringLiteral("4400"));
    QTRY_COMPARE(sell().cart().lines.size(), 1);
    QVERIFY(answers_->questions().isEmpty());
    QTRY_VERIFY([&] {
      const auto kept = BasketStore(basketPath()).saved();
      return kept && kept->basket["lines"].size() == 1;
    }());
  }

  void theBasketGoesOnceSoldEmptiedOrHeld_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("sold") << "sold";
    QTest::newRow("emptied") << "emptied";
    QTest::newRow("held") << "held";
  }
  void theBasketGoesOnceSoldEmptiedOrHeld() {
    QFETCH(QString, how);
    sell().openScreen(2);
    ringUp();
    if (how == QLatin1String("sold")) {
      QVERIFY(sell().charge());
      QTRY_VERIFY(!basketKept());  // already while the sale-complete dialog shows
      QVERIFY(sell().startNewSale());
    } else if (how == QLatin1String("emptied")) {
      QTest::mouseClick(sell().removeButtonOf(tea_), Qt::LeftButton);
      QVERIFY(basketKept());
      QTest::mouseClick(sell().removeButtonOf(milk_), Qt::LeftButton);
    } else {
      QTest::mouseClick(sell().find<QPushButton>("holdButton"), Qt::LeftButton);
      QTRY_VERIFY(test_support::visibleTopLevel("holdDialog") != nullptr);
      test_support::visibleTopLevel("holdDialog")->findChild<QPushButton*>("holdConfirm")->click();
    }
    QTRY_VERIFY(sell().cart().isEmpty());
    QTRY_VERIFY(!basketKept());
    sell().closeScreen();
    sell().openScreen(2);
    QTest::qWait(200);
    QVERIFY(answers_->questions().isEmpty());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kTillMode)) return ringUpAndWait();
  BasketRecoveryTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "basket_recovery_test.moc"
