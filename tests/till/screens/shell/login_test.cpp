// Staff sign-in against the real server.
#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include "screens/shell/login_screen.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "widgets/busy_ring.h"
#include "widgets/error_banner.h"

using test_support::runTask;
using test_support::TillFixture;

namespace {

struct Form {
  QLineEdit* email;
  QLineEdit* password;
  QPushButton* signIn;
  ErrorBanner* banner;
};

Form formOf(LoginScreen& screen) {
  return {screen.findChild<QLineEdit*>(QStringLiteral("emailField")),
          screen.findChild<QLineEdit*>(QStringLiteral("passwordField")),
          screen.findChild<QPushButton*>(QStringLiteral("signInButton")),
          screen.findChild<ErrorBanner*>(QStringLiteral("errorBanner"))};
}

}  // namespace

class LoginTest : public QObject {
  Q_OBJECT

 private slots:
  void wrongPasswordShowsTheServersMessageAndReleasesTheButton() {
    TillFixture till;
    till.runSetup();
    LoginScreen screen(till.state());
    screen.show();
    const Form form = formOf(screen);
    QTest::keyClicks(form.email, TillFixture::kOwnerEmail);
    QTest::keyClicks(form.password, QStringLiteral("not-the-password"));
    QTest::mouseClick(form.signIn, Qt::LeftButton);

    QVERIFY(screen.isBusy());
    QVERIFY(!form.signIn->isEnabled());
    QVERIFY(isButtonBusy(form.signIn));

    QTRY_VERIFY(!screen.isBusy());
    QCOMPARE(screen.errorText(), QStringLiteral("Invalid email or password."));
    QCOMPARE(form.banner->message(), QStringLiteral("Invalid email or password."));
    QVERIFY(form.banner->isVisible());
    QVERIFY(form.signIn->isEnabled());
    QCOMPARE(form.signIn->text(), QStringLiteral("Sign in"));
    QCOMPARE(form.email->text(), TillFixture::kOwnerEmail);
    QCOMPARE(form.password->text(), QStringLiteral("not-the-password"));
    QVERIFY(!till.state().user());

    // Typing again takes the error away.
    QTest::keyClick(form.password, Qt::Key_Backspace);
    QCOMPARE(screen.errorText(), QString());
    QVERIFY(!form.banner->isVisible());
  }

  // The banner appears without moving the button under the pointer.
  void theErrorDoesNotMoveTheButton() {
    TillFixture till;
    till.runSetup();
    LoginScreen screen(till.state());
    screen.resize(1000, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const Form form = formOf(screen);
    const QPoint before = form.signIn->mapTo(&screen, QPoint(0, 0));
    QTest::keyClicks(form.email, QStringLiteral("nobody@example.com"));
    QTest::mouseClick(form.signIn, Qt::LeftButton);
    QTRY_VERIFY(form.banner->isVisible());
    QTest::qWait(50);
    QCOMPARE(form.signIn->mapTo(&screen, QPoint(0, 0)), before);
  }

  void lockOutSaysHowLongItLasts() {
    TillFixture till;
    till.runSetup();
    LoginScreen screen(till.state());
    const Form form = formOf(screen);
    QTest::keyClicks(form.email, TillFixture::kOwnerEmail);
    for (int attempt = 0; attempt < 6; ++attempt) {
      form.password->setText(QStringLiteral("wrong-%1").arg(attempt));
      QTest::mouseClick(form.signIn, Qt::LeftButton);
      QTRY_VERIFY(!screen.isBusy());
    }
    QCOMPARE(screen.errorText(),
             QStringLiteral("Too many failed sign-in attempts. Try again in 30 minutes."));
  }

  void emptyFieldsAreSentAndTheRefusalShown() {
    TillFixture till;
    till.runSetup();
    LoginScreen screen(till.state());
    QTest::mouseClick(formOf(screen).signIn, Qt::LeftButton);
    QTRY_VERIFY(!screen.isBusy());
    QVERIFY(!screen.errorText().isEmpty());
  }

  void emailIsTrimmedAndPasswordSentAsTyped_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("spaces around the e-mail") << "   spaced@example.com \t"
                                              << " pass word " << true;
    QTest::newRow("password without its spaces") << "spaced@example.com"
                                                 << "pass word" << false;
  }
  void emailIsTrimmedAndPasswordSentAsTyped() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, signedIn);
    TillFixture till;
    const auto created = till.server().post("/api/staff",
                                            {{"name", "Spaced"},
                                             {"email", "spaced@example.com"},
                                             {"password", " pass word "},
                                             {"role", "SUPERVISOR"}},
                                            till.ownerToken());
    QVERIFY2(created.status == 201 || created.status == 200, created.body.c_str());

    LoginScreen screen(till.state());
    const Form form = formOf(screen);
    QTest::keyClicks(form.email, email);
    QTest::keyClicks(form.password, password);
    QTest::keyClick(form.password, Qt::Key_Return);  // Enter signs in
    QVERIFY(screen.isBusy());
    QTRY_VERIFY(!screen.isBusy());
    QCOMPARE(bool(till.state().user()), signedIn);
    QCOMPARE(screen.errorText().isEmpty(), signedIn);
  }

  void secondSubmitWhileBusyIsIgnored() {
    TillFixture till;
    till.runSetup();
    LoginScreen screen(till.state());
    const Form form = formOf(screen);
    QTest::keyClicks(form.email, TillFixture::kOwnerEmail);
    QTest::keyClicks(form.password, TillFixture::kOwnerPassword);
    QTest::keyClick(form.password, Qt::Key_Return);
    QTest::keyClick(form.password, Qt::Key_Return);
    QVERIFY(screen.isBusy());
    QTRY_VERIFY(!screen.isBusy());
    QVERIFY(till.state().user());
    QVERIFY(screen.errorText().isEmpty());
  }

  void wideWindowsShowTheBrandingPanel_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("860") << 860 << true;
    QTest::newRow("859") << 859 << false;
    QTest::newRow("1400") << 1400 << true;
    QTest::newRow("480") << 480 << false;
  }
  void wideWindowsShowTheBrandingPanel() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    TillFixture till;
    LoginScreen screen(till.state());
    screen.resize(width, 720);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QCOMPARE(screen.findChild<QWidget*>(QStringLiteral("brandingPanel"))->isVisible(), wide);
    QCOMPARE(screen.findChild<QWidget*>(QStringLiteral("compactLogo"))->isVisible(), !wide);
    QVERIFY(screen.findChild<QWidget*>(QStringLiteral("poweredByFooter"))->isVisible());
    QVERIFY(screen.findChild<QPushButton*>(QStringLiteral("signInButton"))->width() <= 380);
  }

  void eyeButtonFlipsThePasswordVisibility() {
    TillFixture till;
    LoginScreen screen(till.state());
    auto* password = screen.findChild<QLineEdit*>(QStringLiteral("passwordField"));
    auto* eye = screen.findChild<QAction*>(QStringLiteral("togglePassword"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QVERIFY(!screen.isPasswordHidden());
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(screen.isPasswordHidden());
  }

  void titleUsesTheSoftwareName() {
    TillFixture till;
    LoginScreen screen(till.state());
    auto* title = screen.findChild<QLabel*>(QStringLiteral("loginTitle"));
    QCOMPARE(title->text(), QStringLiteral("Sign in to Orvanta"));

    till.updateSettings({{"softwareName", "Kiosk One"}});
    const test_support::Account admin = till.account(QStringLiteral("ADMIN"));
    runTask(till.state().login(admin.email, admin.password));
    QCOMPARE(title->text(), QStringLiteral("Sign in to Kiosk One"));
  }

  void gridNodesStandStill() {
    using login_detail::TechGridPainter;
    const QList<QPointF> nodes = TechGridPainter::nodeFractions();
    QCOMPARE(nodes.size(), 14);
    for (const QPointF& node : nodes) {
      QVERIFY(node.x() >= 0 && node.x() < 1);
      QVERIFY(node.y() >= 0 && node.y() < 1);
    }
    QCOMPARE(TechGridPainter::nodeFractions(), nodes);

    auto paint = [] {
      QImage image(400, 300, QImage::Format_ARGB32);
      image.fill(Qt::black);
      QPainter painter(&image);
      TechGridPainter(QColor(0x2E, 0x9E, 0x44)).paint(painter, image.size());
      return image;
    };
    QCOMPARE(paint(), paint());
  }
};

QTEST_MAIN(LoginTest)
#include "login_test.moc"
