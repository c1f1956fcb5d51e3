// First-run setup against a fresh server.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/orvanta_app.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/first_run_setup_screen.h"
#include "screens/shell/login_screen.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "widgets/busy_ring.h"
#include "widgets/error_banner.h"

using test_support::runTask;
using test_support::TillFixture;

namespace {

QLineEdit* field(QWidget& screen, const char* name) {
  return screen.findChild<QLineEdit*>(QString::fromLatin1(name));
}

struct Entries {
  QString business, name, email, password, confirm;
  QString vat = QStringLiteral("7.5");
};

void fillIn(QWidget& screen, const Entries& entries) {
  QTest::keyClicks(field(screen, "businessNameField"), entries.business);
  QTest::keyClicks(field(screen, "taxRateField"), entries.vat);
  QTest::keyClicks(field(screen, "ownerNameField"), entries.name);
  QTest::keyClicks(field(screen, "ownerEmailField"), entries.email);
  QTest::keyClicks(field(screen, "passwordField"), entries.password);
  QTest::keyClicks(field(screen, "confirmPasswordField"), entries.confirm);
}

bool serverNeedsSetup(TillFixture& till) {
  return till.server().get("/api/setup/status").json.value("needsSetup", false);
}

const QString kNoBusiness = QStringLiteral("Enter your business name.");
const QString kNoVat = QStringLiteral("Enter the VAT rate (0 if you don't charge VAT).");
const QString kBadVat = QStringLiteral("VAT rate must be a number from 0 to 100.");
const QString kNoOwner =
    QStringLiteral("Enter your name and email — this becomes your super admin login.");
const QString kShortPassword = QStringLiteral("Password must be at least 6 characters.");
const QString kMismatch = QStringLiteral("Passwords don't match.");

}  // namespace

Q_DECLARE_METATYPE(Entries)

class SetupTest : public QObject {
  Q_OBJECT

 private slots:
  void checksRunInOrderAndSendNothing_data() {
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("message");
    // Each row breaks one rule, and every rule after it too, so the order shows.
    QTest::newRow("empty form") << Entries{} << false << kNoBusiness;
    QTest::newRow("business of spaces") << Entries{"   ", "", "", "", "x"} << false << kNoBusiness;
    QTest::newRow("no VAT rate") << Entries{"Shop", "", "", "", "x", " "} << false << kNoVat;
    QTest::newRow("VAT rate in words")
        << Entries{"Shop", "", "", "", "x", "seven"} << false << kBadVat;
    QTest::newRow("VAT rate above 100")
        << Entries{"Shop", "", "", "", "x", "101"} << true << kBadVat;
    QTest::newRow("no owner name")
        << Entries{"Shop", " ", "a@b.co", "123", ""} << false << kNoOwner;
    QTest::newRow("no e-mail") << Entries{"Shop", "Ada", "  ", "12345", "1"} << false << kNoOwner;
    QTest::newRow("five characters")
        << Entries{"Shop", "Ada", "a@b.co", "12345", "12345"} << false << kShortPassword;
    QTest::newRow("five characters and spaces count")
        << Entries{"Shop", "Ada", "a@b.co", "  123", "x"} << true << kShortPassword;
    QTest::newRow("six characters, confirm differs")
        << Entries{"Shop", "Ada", "a@b.co", "123456", "1234567"} << false << kMismatch;
    QTest::newRow("confirm with a trailing space")
        << Entries{"Shop", "Ada", "a@b.co", "secret1", "secret1 "} << true << kMismatch;
  }
  void checksRunInOrderAndSendNothing() {
    QFETCH(Entries, entries);
    QFETCH(bool, byEnter);
    QFETCH(QString, message);
    TillFixture till;
    FirstRunSetupScreen screen(till.state());
    screen.show();
    fillIn(screen, entries);
    if (byEnter)
      QTest::keyClick(field(screen, "confirmPasswordField"), Qt::Key_Return);
    else
      QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("createButton")),
                        Qt::LeftButton);

    QCOMPARE(screen.errorText(), message);
    QCOMPARE(screen.findChild<ErrorBanner*>()->message(), message);
    QVERIFY(!screen.isBusy());
    QVERIFY(serverNeedsSetup(till));
    QCOMPARE(field(screen, "businessNameField")->text(), entries.business);
    QCOMPARE(field(screen, "confirmPasswordField")->text(), entries.confirm);
  }

  void eyeButtonShowsBothPasswords() {
    TillFixture till;
    FirstRunSetupScreen screen(till.state());
    auto* eye = screen.findChild<QAction*>(QStringLiteral("togglePassword"));
    QCOMPARE(field(screen, "passwordField")->echoMode(), QLineEdit::Password);
    QCOMPARE(field(screen, "confirmPasswordField")->echoMode(), QLineEdit::Password);
    eye->trigger();
    QCOMPARE(field(screen, "passwordField")->echoMode(), QLineEdit::Normal);
    QCOMPARE(field(screen, "confirmPasswordField")->echoMode(), QLineEdit::Normal);
    eye->trigger();
    QCOMPARE(field(screen, "confirmPasswordField")->echoMode(), QLineEdit::Password);
  }

  void profileChoices() {
    TillFixture till;
    FirstRunSetupScreen screen(till.state());
    auto* profiles = screen.findChild<QComboBox*>(QStringLiteral("profileField"));
    QStringList labels;
    for (int i = 0; i < profiles->count(); ++i) labels << profiles->itemText(i);
    QCOMPARE(labels, (QStringList{"Retail / supermarket", "Pharmacy", "Restaurant",
                                  "Hotel / service apartment"}));
    QCOMPARE(screen.businessProfile(), QStringLiteral("RETAIL"));
    profiles->setCurrentIndex(2);
    QCOMPARE(screen.businessProfile(), QStringLiteral("RESTAURANT"));
  }

  void successLandsInTheShell() {
    TillFixture till;
    OrvantaApp root(till.makeState(), []() -> QCoro::Task<> { co_return; });
    root.show();
    QTRY_COMPARE(root.page(), OrvantaApp::Page::setup);
    QWidget& screen = *root.currentPage();
    fillIn(screen,
           {"  Corner Hotel ", "  Ada Obi ", " ada@example.com ", " pass 1", " pass 1", " 7.5 "});
    screen.findChild<QComboBox*>(QStringLiteral("profileField"))->setCurrentIndex(3);
    auto* currency = screen.findChild<QComboBox*>(QStringLiteral("currencyField"));
    QCOMPARE(currency->currentText(), QStringLiteral("Nigerian Naira (₦)"));
    currency->setCurrentIndex(currency->findText(QStringLiteral("Ghanaian Cedi (GH₵)")));
    auto* create = screen.findChild<QPushButton*>(QStringLiteral("createButton"));
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(isButtonBusy(create));

    QTRY_COMPARE(root.page(), OrvantaApp::Page::shell);
    const AppState& state = root.state();
    QCOMPARE(state.user()->name, QStringLiteral("Ada Obi"));
    QCOMPARE(state.user()->email, QStringLiteral("ada@example.com"));
    QCOMPARE(state.user()->role, QStringLiteral("SUPER_ADMIN"));
    QCOMPARE(state.settings()->businessProfile, QStringLiteral("HOTEL"));
    // The first sale is taxed and priced as the owner said.
    QCOMPARE(state.settings()->taxRate, 7.5);
    QCOMPARE(state.settings()->currencySymbol, QStringLiteral("GH₵"));
    QVERIFY(qobject_cast<AppShell*>(root.currentPage())->visibleLabels().contains("Rooms"));
    // The password went as typed, spaces and all.
    QCOMPARE(till.server().login("ada@example.com", " pass 1").user.value("name", ""), "Ada Obi");
  }

  // The business exists already (an earlier press whose answer was lost, or another till): the
  // till moves on to sign-in with the e-mail filled in, instead of refusing every press.
  void anInstallAlreadySetUpMovesOnToSignIn() {
    TillFixture till;
    OrvantaApp root(till.makeState(), []() -> QCoro::Task<> { co_return; });
    root.show();
    QTRY_COMPARE(root.page(), OrvantaApp::Page::setup);
    till.runSetup();  // another till got there first
    fillIn(*root.currentPage(), {"Shop", "Ada", " ada@example.com ", "secret1", "secret1"});
    QTest::mouseClick(root.currentPage()->findChild<QPushButton*>(QStringLiteral("createButton")),
                      Qt::LeftButton);

    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    auto* login = qobject_cast<LoginScreen*>(root.currentPage());
    QVERIFY(login);
    QCOMPARE(field(*login, "emailField")->text(), QStringLiteral("ada@example.com"));
    QCOMPARE(login->errorText(),
             QStringLiteral("This install is already set up. Sign in to continue."));
    QVERIFY(!root.state().user());
  }

  // The business was created but the owner's sign-in was refused (here: the e-mail is locked
  // out by earlier failures). Setup is not offered again; sign-in is, with the e-mail filled in.
  void aFailedSignInAfterSetupMovesOnToSignIn() {
    TillFixture till;
    for (int i = 0; i < 5; ++i)
      till.server().post("/api/auth/login",
                         {{"email", "ada@example.com"}, {"password", "not-yet-an-account"}});
    OrvantaApp root(till.makeState(), []() -> QCoro::Task<> { co_return; });
    root.show();
    QTRY_COMPARE(root.page(), OrvantaApp::Page::setup);
    fillIn(*root.currentPage(),
           {"Corner Shop", "Ada Obi", "ada@example.com", "secret1", "secret1"});
    QTest::mouseClick(root.currentPage()->findChild<QPushButton*>(QStringLiteral("createButton")),
                      Qt::LeftButton);

    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    QVERIFY(!serverNeedsSetup(till));
    auto* login = qobject_cast<LoginScreen*>(root.currentPage());
    QVERIFY(login);
    QCOMPARE(field(*login, "emailField")->text(), QStringLiteral("ada@example.com"));
    QVERIFY2(login->errorText().startsWith(
                 QStringLiteral("Your store is set up, but signing in did not work: Too many")),
             qPrintable(login->errorText()));
    QVERIFY(login->errorText().endsWith(QStringLiteral(" Sign in to continue.")));
    QVERIFY(!root.state().user());
  }
};

QTEST_MAIN(SetupTest)
#include "setup_test.moc"
