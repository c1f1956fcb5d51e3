// The signed-in frame: navigation by role and profile, the screen that is open, the user block
// and the super admin presence banner.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "screens/common/dialogs.h"
#include "screens/selling/product_card.h"
#include "screens/selling/sell_screen.h"
#include "screens/shell/app_shell.h"
#include "support/dialog_answers.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "widgets/app_badge.h"

using test_support::runTask;
using test_support::TillFixture;

namespace {

const QStringList kAll = {
    "Sell",    "Products",      "Reports",     "Insights",          "Low stock",
    "Vendors", "Receive stock", "Stock count", "Discounts",         "Attendance",
    "Rooms",   "Activity log",  "Staff",       "Printers & drawer", "Branding & settings"};

QStringList without(QStringList labels, const QString& label) {
  labels.removeAll(label);
  return labels;
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void itemsFollowRoleAndProfile_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("front desk, retail") << "FRONT_DESK"
                                        << "RETAIL" << QStringList{"Sell", "Attendance"};
    QTest::newRow("front desk, hotel") << "FRONT_DESK"
                                       << "HOTEL" << QStringList{"Sell", "Attendance", "Rooms"};
    QTest::newRow("data entry, retail")
        << "DATA_ENTRY"
        << "RETAIL" << QStringList{"Products", "Receive stock", "Stock count"};
    QTest::newRow("data entry, hotel")
        << "DATA_ENTRY"
        << "HOTEL" << QStringList{"Products", "Receive stock", "Stock count"};
    QTest::newRow("supervisor, retail")
        << "SUPERVISOR"
        << "RETAIL"
        << QStringList{"Sell",    "Products",      "Reports",     "Insights",   "Low stock",
                       "Vendors", "Receive stock", "Stock count", "Attendance", "Activity log"};
    QTest::newRow("supervisor, hotel")
        << "SUPERVISOR"
        << "HOTEL" << QStringList{"Sell",       "Products", "Reports",       "Insights",
                                  "Low stock",  "Vendors",  "Receive stock", "Stock count",
                                  "Attendance", "Rooms",    "Activity log"};
    QTest::newRow("admin, pharmacy") << "ADMIN"
                                     << "PHARMACY" << without(kAll, "Rooms");
    QTest::newRow("admin, retail") << "ADMIN"
                                   << "RETAIL" << without(kAll, "Rooms");
    QTest::newRow("admin, hotel") << "ADMIN"
                                  << "HOTEL" << kAll;
    QTest::newRow("super admin, retail") << "SUPER_ADMIN"
                                         << "RETAIL" << without(kAll, "Rooms");
    QTest::newRow("super admin, hotel") << "SUPER_ADMIN"
                                        << "HOTEL" << kAll;
  }
  void itemsFollowRoleAndProfile() {
    QFETCH(QString, role);
    QFETCH(QString, profile);
    QFETCH(QStringList, items);
    TillFixture till;
    till.runSetup(QStringLiteral("Shop"), profile);
    AppShell shell(till.signIn(role));
    QCOMPARE(shell.visibleLabels(), items);
    QCOMPARE(shell.selectedPosition(), 0);
    QCOMPARE(shell.currentLabel(), items.first());
    for (const QString& label : items) {
      auto* tile = shell.findChild<QPushButton*>(QStringLiteral("nav:") + label);
      QVERIFY(tile);
      // An "&" in a label is shown, not turned into a keyboard mnemonic.
      QVERIFY(QKeySequence::mnemonic(tile->text()).isEmpty());
    }
    QCOMPARE(shell.findChildren<QPushButton*>(QRegularExpression("^nav:")).size(), items.size());
  }

  void unknownRoleSeesNothing() {
    QCOMPARE(visibleNavItems(QStringLiteral("AUDITOR"), QStringLiteral("HOTEL")).size(), 0);
    QCOMPARE(visibleNavItems(QStringLiteral("ADMIN"), std::nullopt).size(), 14);
  }

  void everyItemOpensAFreshScreen() {
    TillFixture till;
    till.runSetup(QStringLiteral("Shop"), QStringLiteral("HOTEL"));
    AppShell shell(till.signIn(QStringLiteral("SUPER_ADMIN")));
    shell.show();
    QPointer<QWidget> first = shell.currentScreen();
    QVERIFY(first);
    for (int i = 0; i < kAll.size(); ++i) {
      QTest::mouseClick(shell.findChild<QPushButton*>(QStringLiteral("nav:") + kAll[i]),
                        Qt::LeftButton);
      QCOMPARE(shell.selectedPosition(), i);
      QCOMPARE(shell.currentLabel(), kAll[i]);
      QVERIFY(shell.currentScreen()->isVisible());
      // Screens with a scan station open with the cursor in it, not on the menu item.
      if (kAll[i] == QStringLiteral("Products") || kAll[i] == QStringLiteral("Attendance")) {
        QCOMPARE(shell.focusWidget() ? shell.focusWidget()->objectName() : QString(),
                 QStringLiteral("scanField"));
      }
    }
    QTRY_VERIFY(!first);  // the first screen was closed, not kept
    QPointer<QWidget> last = shell.currentScreen();
    shell.select(0);
    QVERIFY(shell.currentScreen() != last.data());
    QTRY_VERIFY(!last);
  }

  void positionRuleAfterAProfileChange_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedPosition");
    QTest::addColumn<QString>("expectedItem");
    QTest::addColumn<bool>("screenKept");
    QTest::newRow("hotel to retail from settings") << "HOTEL"
                                                   << "RETAIL" << 14 << 0 << "Sell" << false;
    QTest::newRow("retail to hotel from settings")
        << "RETAIL"
        << "HOTEL" << 13 << 13 << "Printers & drawer" << false;
    QTest::newRow("hotel to retail from products") << "HOTEL"
                                                   << "RETAIL" << 1 << 1 << "Products" << true;
  }
  void positionRuleAfterAProfileChange() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, position);
    QFETCH(int, expectedPosition);
    QFETCH(QString, expectedItem);
    QFETCH(bool, screenKept);
    TillFixture till;
    till.runSetup(QStringLiteral("Shop"), from);
    AppState& state = till.signIn(QStringLiteral("ADMIN"));
    AppShell shell(state);
    shell.select(position);
    QPointer<QWidget> before = shell.currentScreen();

    till.updateSettings({{"businessProfile", to.toStdString()}});
    runTask(state.refreshSettings());
    QCOMPARE(shell.selectedPosition(), expectedPosition);
    QCOMPARE(shell.currentLabel(), expectedItem);
    QCOMPARE(shell.currentScreen() == before.data(), screenKept);
  }

  void themeSwitchFlipsTheChoice() {
    TillFixture till;
    AppState& state = till.signIn(QStringLiteral("FRONT_DESK"));
    state.setThemeOverride(QStringLiteral("dark"));
    AppShell shell(state);
    auto* toggle = shell.findChild<QPushButton*>(QStringLiteral("themeSwitch"));
    QCOMPARE(toggle->text(), QStringLiteral("Switch to light"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(state.themeOverride(), std::optional<QString>(QStringLiteral("light")));
    QCOMPARE(toggle->text(), QStringLiteral("Switch to dark"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(state.themeOverride(), std::optional<QString>(QStringLiteral("dark")));
  }

  void userBlockAndSignOut() {
    TillFixture till;
    AppState& state = till.signIn(QStringLiteral("FRONT_DESK"));
    AppShell shell(state);
    shell.show();
    QCOMPARE(shell.findChild<QLabel*>(QStringLiteral("userName"))->toolTip(), state.user()->name);
    auto* badge = shell.findChild<AppBadge*>(QStringLiteral("staffCodeBadge"));
    QVERIFY(badge->isVisible());
    QVERIFY(badge->text().startsWith(QStringLiteral("EMP-")));
    QCOMPARE(badge->text(), state.user()->staffCode);
    QCOMPARE(shell.findChild<QLabel*>(QStringLiteral("roleLabel"))->text(),
             QStringLiteral("Front desk clerk"));
    QCOMPARE(shell.findChild<QLabel*>(QStringLiteral("sidebarName"))->toolTip(),
             state.settings()->softwareName);

    QTest::mouseClick(shell.findChild<QPushButton*>(QStringLiteral("signOutButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!state.user());
    QVERIFY(!state.api()->token());
  }

  // Signing out with a rung-up cart asks first; "Cancel" keeps the cashier and the cart.
  void signingOutWithItemsInTheCartAsksFirst() {
    TillFixture till;
    till.server().post("/api/products", {{"name", "Tea"}, {"sellingPrice", 300}, {"stockQty", 5}},
                       till.ownerToken());
    AppState& state = till.signIn(QStringLiteral("FRONT_DESK"));
    AppShell shell(state);
    shell.resize(1200, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    test_support::DialogAnswers answers;
    auto* sell = shell.findChild<SellScreen*>();
    QVERIFY(sell);
    QTRY_VERIFY(sell->findChild<ProductCard*>(QStringLiteral("productCard")));
    auto* card = sell->findChild<ProductCard*>(QStringLiteral("productCard"));
    QTRY_VERIFY(card->isVisible());
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QTRY_COMPARE(sell->cart().lines.size(), 1);

    auto* signOut = shell.findChild<QPushButton*>(QStringLiteral("signOutButton"));
    answers.confirmNext(false);
    QTest::mouseClick(signOut, Qt::LeftButton);
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Sign out?"));
    QVERIFY(state.user());
    QCOMPARE(sell->cart().lines.size(), 1);
    answers.confirmNext(true);
    QTest::mouseClick(signOut, Qt::LeftButton);
    QTRY_VERIFY(!state.user());
  }

  // Signing out with a shift open on this till says so first; the shift stays open.
  void signingOutWithAShiftOpenWarns() {
    TillFixture till;
    AppState& state = till.signIn(QStringLiteral("FRONT_DESK"));
    runTask(state.api()->openShift({{"openingFloat", 500}}));
    AppShell shell(state);
    shell.show();
    test_support::DialogAnswers answers;
    auto* signOut = shell.findChild<QPushButton*>(QStringLiteral("signOutButton"));
    answers.confirmNext(false);
    QTest::mouseClick(signOut, Qt::LeftButton);
    QTRY_COMPARE(answers.questions().size(), 1);
    const dialogs::Question& asked = answers.questions().at(0);
    QCOMPARE(asked.title, QStringLiteral("Sign out with the shift open?"));
    QVERIFY(asked.text.startsWith(state.user()->name + QStringLiteral("'s shift, open since ")));
    QCOMPARE(asked.confirmLabel, QStringLiteral("Sign out"));
    QCOMPARE(asked.cancelLabel, QStringLiteral("Stay signed in"));
    QTest::qWait(100);
    QVERIFY(state.user());
    answers.confirmNext(true);
    QTest::mouseClick(signOut, Qt::LeftButton);
    QTRY_VERIFY(!state.user());
    QCOMPARE(answers.questions().size(), 2);
  }

  // Questions come in the app's own dialog with their whole title and text. Only the confirm
  // button says yes: Enter keeps the safe answer, and Escape or closing the window says no.
  void confirmationsShowTheirWholeQuestion() {
    const dialogs::Question question{
        QStringLiteral("Replace current cart?"),
        QStringLiteral("The cart has items that are not held. Resuming replaces them."),
        QStringLiteral("Replace")};
    const auto press = [](const char* button) {
      return [button](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)),
                          Qt::LeftButton);
      };
    };
    const struct {
      const char* answer;
      std::function<void(QWidget*)> give;
      bool yes;
    } answers[] = {
        {"Enter", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); }, false},
        {"Escape", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, false},
        {"window closed", [](QWidget* dialog) { dialog->close(); }, false},
        {"Cancel", press("cancelButton"), false},
        {"confirm button", press("confirmButton"), true},
    };
    for (const auto& answer : answers) {
      QCoro::Task<bool> asking = dialogs::confirm(nullptr, question);
      QWidget* dialog = nullptr;
      QTRY_VERIFY((dialog = QApplication::activeModalWidget()) && dialog->isVisible());
      QCOMPARE(dialog->objectName(), QStringLiteral("confirmDialog"));
      for (const char* name : {"confirmTitle", "confirmText"}) {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        QVERIFY(label->isVisible());
        // Shown whole: one line that fits, or wrapped to the height it needs.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()) ||
                label->height() >= label->heightForWidth(label->width()));
      }
      QCOMPARE(dialog->findChild<QLabel*>("confirmTitle")->text(), question.title);
      answer.give(dialog);
      QVERIFY2(runTask(std::move(asking)) == answer.yes, answer.answer);
    }
  }

  // A question is a child of the screen that asks it: closing the screen closes the question,
  // and the answer is no.
  void aQuestionClosesWithItsScreen() {
    using Ask = std::function<QCoro::Task<bool>(QWidget*)>;
    const QList<Ask> questions = {
        [](QWidget* screen) -> QCoro::Task<bool> {
          dialogs::Question question{QStringLiteral("Void this sale?"),
                                     QStringLiteral("Stock will be restored."),
                                     QStringLiteral("Void")};
          QCoro::Task<bool> asking = dialogs::confirm(screen, std::move(question));
          co_return co_await std::move(asking);
        },
        [](QWidget* screen) -> QCoro::Task<bool> {
          dialogs::TypedQuestion question{QStringLiteral("Replace all data on this install?"),
                                          QString(), QStringLiteral("IMPORT"),
                                          QStringLiteral("Replace data")};
          QCoro::Task<bool> asking = dialogs::confirmTyped(screen, std::move(question));
          co_return co_await std::move(asking);
        },
        [](QWidget* screen) -> QCoro::Task<bool> {
          const QDate today = QDate::currentDate();
          QCoro::Task<std::optional<QDate>> asking = dialogs::pickDate(screen, today, today, today);
          co_return (co_await std::move(asking)).has_value();
        },
        [](QWidget* screen) -> QCoro::Task<bool> {
          QCoro::Task<std::optional<dialogs::PickedFile>> asking =
              dialogs::openFile(screen, QStringLiteral("Choose image"), dialogs::kImageExtensions);
          co_return (co_await std::move(asking)).has_value();
        },
        [](QWidget* screen) -> QCoro::Task<bool> {
          QCoro::Task<std::optional<QString>> asking =
              dialogs::savePath(screen, QStringLiteral("Save backup"), QStringLiteral("backup.db"),
                                QStringLiteral("db"));
          co_return (co_await std::move(asking)).has_value();
        },
    };
    for (const Ask& ask : questions) {
      auto screen = std::make_unique<QWidget>();
      screen->show();
      QCoro::Task<bool> answer = ask(screen.get());
      QPointer<QDialog> dialog;
      QTRY_VERIFY((dialog = screen->findChild<QDialog*>()) && dialog->isVisible());
      QVERIFY(!answer.isReady());
      screen.reset();
      QVERIFY(!dialog);
      QCOMPARE(runTask(std::move(answer)), false);
    }
  }

  void supervisorIsToldWhileASuperAdminIsActive() {
    TillFixture till;
    AppState& state = till.signIn(QStringLiteral("SUPERVISOR"));
    till.server().get("/api/auth/me", till.ownerToken());  // the owner is at work
    AppShell shell(state);
    shell.show();
    QVERIFY(shell.presenceTimer());
    QVERIFY(shell.presenceTimer()->isActive());
    QCOMPARE(shell.presenceTimer()->interval(), 45'000);
    QTRY_VERIFY(shell.isPresenceBannerShown());  // the check made on opening

    QTest::mouseClick(shell.findChild<QPushButton*>(QStringLiteral("dismissPresence")),
                      Qt::LeftButton);
    QVERIFY(!shell.isPresenceBannerShown());
    runTask(shell._checkPresence());
    QVERIFY(shell.presenceFlag());
    QVERIFY(!shell.isPresenceBannerShown());

    // A failed check changes nothing.
    till.server().stop();
    runTask(shell._checkPresence());
    QVERIFY(shell.presenceFlag());
  }

  void adminsAreNeverChecked_data() {
    QTest::addColumn<QString>("role");
    QTest::newRow("admin") << "ADMIN";
    QTest::newRow("super admin") << "SUPER_ADMIN";
  }
  void adminsAreNeverChecked() {
    QFETCH(QString, role);
    TillFixture till;
    AppState& state = till.signIn(role);
    till.server().get("/api/auth/me", till.ownerToken());
    AppShell shell(state);
    shell.show();
    QVERIFY(!shell.presenceTimer());
    QTest::qWait(0);
    QVERIFY(!shell.presenceFlag());
    QVERIFY(!shell.isPresenceBannerShown());
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
