// First-run setup against a fresh server.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/orvanta_app.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/first_run_setup_screen.h"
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
};

void fillIn(QWidget& screen, const Entries& entries) {
  QTest::keyClicks(field(screen, "businessNameField"), entries.business);
  QTest::keyClicks(field(screen, "ownerNameField"), entries.name);
  QTest::keyClicks(field(screen, "ownerEmailField"), entries.email);
  QTest::keyClicks(field(screen, "passwordField"), entries.password);
  QTest::keyClicks(field(screen, "confirmPasswordField"), entries.confirm);
}

bool serverNeedsSetup(TillFixture& till) {
  return till.server().get("/api/setup/status").json.value("needsSetup", false);
}

const QString kNoBusiness = QStringLiteral("Enter your business name.");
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
    fillIn(screen, {"  Corner Hotel ", "  Ada Obi ", " ada@example.com ", " pass 1", " pass 1"});
    screen.findChild<QComboBox*>(QStringLiteral("profileField"))->setCurrentIndex(3);
    auto* create = screen.findChild<QPushButton*>(QStringLiteral("createButton"));
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(isButtonBusy(create));

    QTRY_COMPARE(root.page(), OrvantaApp::Page::shell);
    const AppState& state = root.state();
    QCOMPARE(state.user()->name, QStringLiteral("Ada Obi"));
    QCOMPARE(state.user()->email, QStringLiteral("ada@example.com"));
    QCOMPARE(state.user()->role, QStringLiteral("SUPER_ADMIN"));
    QCOMPARE(state.settings()->businessProfile, QStringLiteral("HOTEL"));
    QVERIFY(qobject_cast<AppShell*>(root.currentPage())->visibleLabels().contains("Rooms"));
    // The password went as typed, spaces and all.
    QCOMPARE(till.server().login("ada@example.com", " pass 1").user.value("name", ""), "Ada Obi");
  }

  void refusalKeepsTheFormAndReleasesTheButton() {
    TillFixture till;
    FirstRunSetupScreen screen(till.state());
    till.runSetup();  // another till got there first
    fillIn(screen, {"Shop", "Ada", "ada@example.com", "secret1", "secret1"});
    auto* create = screen.findChild<QPushButton*>(QStringLiteral("createButton"));
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(screen.isBusy());
    QTRY_VERIFY(!screen.isBusy());
    QCOMPARE(screen.errorText(), QStringLiteral("This install is already set up."));
    QVERIFY(create->isEnabled());
    QCOMPARE(field(screen, "ownerEmailField")->text(), QStringLiteral("ada@example.com"));
    QVERIFY(!till.state().user());
  }
};

QTEST_MAIN(SetupTest)
#include "setup_test.moc"
