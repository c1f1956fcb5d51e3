// The root: splash while starting, then setup, sign-in or the shell as the state says, and the
// look of the whole application following the state.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/orvanta_app.h"
#include "screens/shell/app_shell.h"
#include "support/dialog_answers.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "theme/app_theme.h"
#include "widgets/busy_ring.h"

using test_support::runTask;
using test_support::TillFixture;

namespace {

// Holds start-up back until the test opens it.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// The widget that has, or gets once the window is active, the window's keyboard focus.
QString focusedName(QWidget& window) {
  QWidget* focused = window.focusWidget();
  return focused ? focused->objectName() : QStringLiteral("<none>");
}

OrvantaApp::StartStep noSupervisor() {
  return []() -> QCoro::Task<> { co_return; };
}

}  // namespace

class RootTest : public QObject {
  Q_OBJECT

 private slots:
  void splashUntilStartUpEndsThenSetupOnAFreshServer() {
    TillFixture till;
    Gate gate;
    OrvantaApp root(till.makeState(),
                    [&gate]() -> QCoro::Task<> { co_await qCoro(&gate, &Gate::opened); });
    root.show();
    QCOMPARE(root.page(), OrvantaApp::Page::splash);
    auto* ring = root.currentPage()->findChild<BusyRing*>();
    QVERIFY(ring);
    QVERIFY(ring->isSpinning());

    emit gate.opened();
    QTRY_COMPARE(root.page(), OrvantaApp::Page::setup);
    QVERIFY(root.startupFinished());
    QCOMPARE(root.currentPage()->objectName(), QStringLiteral("firstRunSetupScreen"));
    // The cursor waits in the first field.
    QVERIFY(QTest::qWaitForWindowActive(&root));
    QTRY_COMPARE(focusedName(root), QStringLiteral("businessNameField"));
  }

  void aFailingStartStepStillLeadsToTheFirstScreen() {
    TillFixture till;
    till.runSetup();
    OrvantaApp root(till.makeState(), []() -> QCoro::Task<> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      throw std::runtime_error("supervisor broke");
    });
    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
  }

  void unreachableBackendStillLeadsToLogin() {
    auto state = std::make_unique<AppState>(
        QDir::temp().filePath(
            QStringLiteral("orvanta-root-test-%1.ini").arg(QCoreApplication::applicationPid())),
        QStringLiteral("http://127.0.0.1:9"));
    OrvantaApp root(std::move(state), noSupervisor());
    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    QFile::remove(QDir::temp().filePath(
        QStringLiteral("orvanta-root-test-%1.ini").arg(QCoreApplication::applicationPid())));
  }

  void followsSignInAndSignOut() {
    TillFixture till;
    const test_support::Account admin = till.account(QStringLiteral("ADMIN"));
    OrvantaApp root(till.makeState(), noSupervisor());
    root.show();
    QVERIFY(QTest::qWaitForWindowActive(&root));
    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    QCOMPARE(root.windowTitle(), QStringLiteral("Orvanta"));
    QTRY_COMPARE(focusedName(root), QStringLiteral("emailField"));

    runTask(root.state().login(admin.email, admin.password));
    QCOMPARE(root.page(), OrvantaApp::Page::shell);
    auto* shell = qobject_cast<AppShell*>(root.currentPage());
    QVERIFY(shell);
    QCOMPARE(shell->currentLabel(), QStringLiteral("Sell"));

    runTask(root.state().logout());
    QCOMPARE(root.page(), OrvantaApp::Page::login);
    QCOMPARE(focusedName(root), QStringLiteral("emailField"));
  }

  // Closing the window while signed in warns when a shift is left open; a "no" keeps it open.
  void closingTheWindowWithAShiftOpenWarns() {
    TillFixture till;
    const test_support::Account cashier = till.account(QStringLiteral("FRONT_DESK"));
    OrvantaApp root(till.makeState(), noSupervisor());
    root.show();
    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    runTask(root.state().login(cashier.email, cashier.password));
    QCOMPARE(root.page(), OrvantaApp::Page::shell);
    runTask(root.state().api()->openShift({{"openingFloat", 500}}));

    test_support::DialogAnswers answers;
    answers.confirmNext(false);
    root.close();
    QTRY_COMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Close Orvanta with the shift open?"));
    QTest::qWait(100);
    QVERIFY(root.isVisible());
    answers.confirmNext(true);
    root.close();
    QTRY_VERIFY(!root.isVisible());
    QCOMPARE(answers.questions().size(), 2);
  }

  void storedSessionOpensTheShellDirectly() {
    TillFixture till;
    const test_support::Account clerk = till.account(QStringLiteral("FRONT_DESK"));
    QTemporaryDir folder;
    const QString preferences = folder.filePath(QStringLiteral("prefs.ini"));
    {
      AppState first(preferences, till.baseUrl());
      runTask(first.bootstrap());
      runTask(first.login(clerk.email, clerk.password));
    }
    OrvantaApp root(std::make_unique<AppState>(preferences, till.baseUrl()), noSupervisor());
    QTRY_COMPARE(root.page(), OrvantaApp::Page::shell);
    QCOMPARE(root.state().user()->email, clerk.email);
  }

  void lookFollowsTheState() {
    TillFixture till;
    const test_support::Account admin = till.account(QStringLiteral("ADMIN"));
    OrvantaApp root(till.makeState(), noSupervisor());
    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    runTask(root.state().login(admin.email, admin.password));

    root.state().setThemeOverride(QStringLiteral("dark"));
    QCOMPARE(currentBrightness(), Brightness::dark);
    QCOMPARE(tokensOf(), AppTokens::emeraldDark());

    till.updateSettings({{"accentPalette", "slate-indigo"}});
    runTask(root.state().refreshSettings());
    QCOMPARE(tokensOf(), AppTokens::slateIndigoDark());

    root.state().setThemeOverride(QStringLiteral("light"));
    QCOMPARE(tokensOf(), AppTokens::slateIndigoLight());
  }

  // The switch in the shell recolours the whole window at once (the application's palette and
  // style sheet), and the choice outlives signing out and a restart of the till.
  void themeSwitchRecoloursEverythingAndIsKept() {
    TillFixture till;
    const test_support::Account clerk = till.account(QStringLiteral("FRONT_DESK"));
    QTemporaryDir folder;
    const QString preferences = folder.filePath(QStringLiteral("prefs.ini"));
    Brightness now = Brightness::light;
    {
      OrvantaApp root(std::make_unique<AppState>(preferences, till.baseUrl()), noSupervisor());
      QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
      runTask(root.state().login(clerk.email, clerk.password));
      QCOMPARE(root.page(), OrvantaApp::Page::shell);
      const bool startedDark = currentBrightness() == Brightness::dark;
      const QColor before = qApp->palette().color(QPalette::Window);
      const QString sheetBefore = qApp->styleSheet();

      QTest::mouseClick(root.currentPage()->findChild<QPushButton*>(QStringLiteral("themeSwitch")),
                        Qt::LeftButton);
      now = startedDark ? Brightness::light : Brightness::dark;
      QCOMPARE(currentBrightness(), now);
      QCOMPARE(tokensOf(),
               now == Brightness::dark ? AppTokens::emeraldDark() : AppTokens::emeraldLight());
      QCOMPARE(qApp->palette().color(QPalette::Window), tokensOf().background);
      QVERIFY(qApp->palette().color(QPalette::Window) != before);
      QVERIFY(qApp->styleSheet() != sheetBefore);
      QVERIFY(qApp->styleSheet().contains(tokensOf().surface.name(), Qt::CaseInsensitive));

      runTask(root.state().logout());
      QCOMPARE(root.page(), OrvantaApp::Page::login);
      QCOMPARE(currentBrightness(), now);
    }
    OrvantaApp restarted(std::make_unique<AppState>(preferences, till.baseUrl()), noSupervisor());
    QTRY_COMPARE(restarted.page(), OrvantaApp::Page::login);
    QCOMPARE(restarted.state().themeOverride(),
             std::optional<QString>(now == Brightness::dark ? QStringLiteral("dark")
                                                            : QStringLiteral("light")));
    QCOMPARE(currentBrightness(), now);
  }

  // The first start fits the window into the screen's free area; a later start puts it back
  // where it was closed.
  void windowFitsTheScreenAndKeepsItsPlace() {
    TillFixture till;
    QTemporaryDir folder;
    const QString preferences = folder.filePath(QStringLiteral("prefs.ini"));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect chosen(free.left() + 12, free.top() + 30, 730, 570);
    {
      OrvantaApp root(std::make_unique<AppState>(preferences, till.baseUrl()), noSupervisor());
      root.setMinimumSize(720, 560);
      root.placeOnScreen();
      root.show();
      QVERIFY(QTest::qWaitForWindowExposed(&root));
      QVERIFY2(free.contains(root.frameGeometry()),
               qPrintable(QStringLiteral("%1,%2 %3x%4")
                              .arg(root.frameGeometry().x())
                              .arg(root.frameGeometry().y())
                              .arg(root.frameGeometry().width())
                              .arg(root.frameGeometry().height())));
      root.setGeometry(chosen);
      QTRY_COMPARE(root.geometry(), chosen);
      root.close();
    }
    OrvantaApp again(std::make_unique<AppState>(preferences, till.baseUrl()), noSupervisor());
    again.placeOnScreen();
    QCOMPARE(again.geometry(), chosen);
  }

  void windowTitleIsTheSoftwareName() {
    TillFixture till;
    const test_support::Account admin = till.account(QStringLiteral("SUPER_ADMIN"));
    till.updateSettings({{"softwareName", "Mama's Kitchen POS"}});
    OrvantaApp root(till.makeState(), noSupervisor());
    QTRY_COMPARE(root.page(), OrvantaApp::Page::login);
    QCOMPARE(root.windowTitle(), QStringLiteral("Orvanta"));
    runTask(root.state().login(admin.email, admin.password));
    QCOMPARE(root.windowTitle(), QStringLiteral("Mama's Kitchen POS"));
  }
};

QTEST_MAIN(RootTest)
#include "root_test.moc"
