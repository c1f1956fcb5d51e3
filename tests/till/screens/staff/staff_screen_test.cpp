// The staff accounts screen against the real server: the create form, the rows with what each
// may do, switching an account off and on, and deleting one.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "screens/staff/staff_screen.h"
#include "support/dialog_answers.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/app_badge.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"

using nlohmann::json;
using namespace test_support;

namespace {

QWidget* rowNamed(const StaffScreen& screen, const QString& name) {
  for (QWidget* row : screen.staffRows())
    if (textOrNone(row, "staffName") == name) return row;
  return nullptr;
}

json staffOnServer(TillFixture& till) {
  return till.server().get("/api/staff", till.ownerToken()).json["staff"];
}

}  // namespace

class StaffScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void theFormChecksItsInputAndCreatesTheAccount() {
    TillFixture till;
    StaffScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.staffRows().size(), 1);
    auto* form = screen.findChild<QWidget*>(QStringLiteral("createForm"));
    QVERIFY(!form->isVisible());
    click(&screen, "newStaffButton");
    QVERIFY(form->isVisible());
    QCOMPARE(screen.focusWidget(), field(&screen, "nameField"));

    // Four roles, no super admin; the clerk is chosen until someone changes it.
    auto* role = screen.findChild<QComboBox*>(QStringLiteral("roleField"));
    QStringList roles;
    for (int i = 0; i < role->count(); ++i) roles << role->itemText(i);
    QCOMPARE(roles, QStringList({"Admin", "Supervisor", "Data entry staff", "Front desk clerk"}));
    QCOMPARE(role->currentText(), QStringLiteral("Front desk clerk"));
    QCOMPARE(screen.role(), QStringLiteral("FRONT_DESK"));

    auto* banner = screen.findChild<ErrorBanner*>(QStringLiteral("errorBanner"));
    const QString required =
        QStringLiteral("Name, email, and a password of at least 6 characters are required.");
    struct Case {
      const char* name;
      const char* email;
      const char* password;
      const char* fault;  // the field the cursor goes back to
    };
    for (const Case& c : {Case{"Ada", "ada@example.com", "12345", "passwordField"},
                          Case{"  ", "ada@example.com", "secret1", "nameField"},
                          Case{"Ada", "   ", "secret1", "emailField"}}) {
      typeInto(field(&screen, "nameField"), QString::fromUtf8(c.name));
      typeInto(field(&screen, "emailField"), QString::fromUtf8(c.email));
      typeInto(field(&screen, "passwordField"), QString::fromUtf8(c.password));
      click(&screen, "createButton");
      QCOMPARE(banner->message(), required);
      QVERIFY(banner->isVisible());
      QCOMPARE(screen.focusWidget(), field(&screen, c.fault));
    }
    // Typing again takes the error away.
    QTest::keyClicks(field(&screen, "emailField"), QStringLiteral("a"));
    QVERIFY(!banner->isVisible());
    QTest::qWait(200);
    QCOMPARE(staffOnServer(till).size(), 1u);

    // Cancel hides the form and its error but keeps what was typed.
    click(&screen, "cancelButton");
    QVERIFY(!form->isVisible());
    click(&screen, "newStaffButton");
    QVERIFY(!banner->isVisible());
    QCOMPARE(field(&screen, "nameField")->text(), QStringLiteral("Ada"));

    // Name and e-mail go trimmed, the password exactly as typed (six blanks count).
    typeInto(field(&screen, "nameField"), QStringLiteral("  Ada Obi "));
    typeInto(field(&screen, "emailField"), QStringLiteral(" ada@example.com  "));
    typeInto(field(&screen, "passwordField"), QStringLiteral("  pw  "));
    QCOMPARE(field(&screen, "passwordField")->echoMode(), QLineEdit::Password);
    role->setCurrentIndex(role->findText(QStringLiteral("Supervisor")));
    click(&screen, "createButton");
    QTRY_COMPARE(screen.staffRows().size(), 2);
    QVERIFY(!form->isVisible());

    QWidget* ada = rowNamed(screen, QStringLiteral("Ada Obi"));
    QVERIFY(ada);
    // The staff code leads, as a person needs it to clock in.
    QVERIFY(textOrNone(ada, "staffEmail").startsWith(QStringLiteral("EMP-")));
    QVERIFY(textOrNone(ada, "staffEmail").endsWith(QStringLiteral(" · ada@example.com")));
    QCOMPARE(textOrNone(ada, "roleBadge"), QStringLiteral("Supervisor"));
    QCOMPARE(ada->findChild<AppBadge*>(QStringLiteral("roleBadge"))->tone(), BadgeTone::accent);
    QCOMPARE(textOrNone(ada, "stateBadge"), QStringLiteral("Active"));
    QCOMPARE(ada->findChild<AppBadge*>(QStringLiteral("stateBadge"))->tone(), BadgeTone::success);
    QVERIFY(child<QPushButton>(ada, "hrButton") && child<QPushButton>(ada, "toggleButton") &&
            child<QPushButton>(ada, "deleteButton"));
    QCOMPARE(child<QPushButton>(ada, "toggleButton")->text(), QStringLiteral("Deactivate"));
    // The server issued the next staff code.
    const auto created = std::find_if(screen.staff().begin(), screen.staff().end(),
                                      [](const StaffMember& m) { return m.name == "Ada Obi"; });
    QCOMPARE(created->staffCode, QStringLiteral("EMP-002"));
    QCOMPARE(created->role, QStringLiteral("SUPERVISOR"));
    QCOMPARE(till.server().login("ada@example.com", "  pw  ").user["name"], "Ada Obi");

    // The form opens empty again, back on the least privileged role: the next person is not
    // a supervisor because the last one was.
    click(&screen, "newStaffButton");
    QCOMPARE(field(&screen, "nameField")->text(), QString());
    QCOMPARE(field(&screen, "emailField")->text(), QString());
    QCOMPARE(field(&screen, "passwordField")->text(), QString());
    QCOMPARE(role->currentText(), QStringLiteral("Front desk clerk"));
    QCOMPARE(screen.role(), QStringLiteral("FRONT_DESK"));

    // A refusal shows the server's text; the form keeps what was typed.
    typeInto(field(&screen, "nameField"), QStringLiteral("Ada Again"));
    typeInto(field(&screen, "emailField"), QStringLiteral("ada@example.com"));
    typeInto(field(&screen, "passwordField"), QStringLiteral("secret1"));
    click(&screen, "createButton");
    QTRY_COMPARE(banner->message(), QStringLiteral("An account with this email already exists."));
    QVERIFY(form->isVisible());
    QCOMPARE(field(&screen, "nameField")->text(), QStringLiteral("Ada Again"));
    QVERIFY(child<QPushButton>(&screen, "createButton")->isEnabled());
    QCOMPARE(child<QPushButton>(&screen, "createButton")->text(), QStringLiteral("Create account"));
  }

  void onlyOtherNonOwnerAccountsCanBeSwitchedOffOrDeleted() {
    TillFixture till;
    const auto clerk = till.account(QStringLiteral("FRONT_DESK"));
    StaffScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.staffRows().size(), 3);

    // The signed-in admin's own row and the super admin's row offer the HR record only.
    const QString admin = till.state().user()->name;
    QWidget* own = rowNamed(screen, admin + QStringLiteral(" (you)"));
    QVERIFY(own);
    QWidget* owner = rowNamed(screen, QStringLiteral("Owner"));
    QVERIFY(owner);
    QCOMPARE(textOrNone(owner, "roleBadge"), QStringLiteral("Super admin"));
    for (QWidget* row : {own, owner}) {
      QVERIFY(child<QPushButton>(row, "hrButton"));
      QVERIFY(!has(row, "changeRoleButton"));
      QVERIFY(!has(row, "toggleButton"));
      QVERIFY(!has(row, "deleteButton"));
    }

    // Deactivating sends the opposite state; the account can no longer sign in.
    press(child<QPushButton>(rowNamed(screen, clerk.name), "toggleButton"));
    QTRY_COMPARE(textOrNone(rowNamed(screen, clerk.name), "stateBadge"),
                 QStringLiteral("Deactivated"));
    QWidget* clerkRow = rowNamed(screen, clerk.name);
    QCOMPARE(clerkRow->findChild<AppBadge*>(QStringLiteral("stateBadge"))->tone(),
             BadgeTone::neutral);
    QCOMPARE(child<QPushButton>(clerkRow, "toggleButton")->text(), QStringLiteral("Reactivate"));
    const auto refused = till.server().post(
        "/api/auth/login",
        {{"email", clerk.email.toStdString()}, {"password", clerk.password.toStdString()}});
    QCOMPARE(refused.status, 403);
    QCOMPARE(QString::fromStdString(refused.error()),
             QStringLiteral("This account has been deactivated."));

    click(clerkRow, "toggleButton");
    QTRY_COMPARE(textOrNone(rowNamed(screen, clerk.name), "stateBadge"), QStringLiteral("Active"));
    QCOMPARE(
        till.server().login(clerk.email.toStdString(), clerk.password.toStdString()).user["name"],
        clerk.name.toStdString());

    // Deleting asks first; only "Delete" goes on.
    DialogAnswers answers;
    answers.confirmNext(false);
    press(child<QPushButton>(rowNamed(screen, clerk.name), "deleteButton"));
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title,
             QStringLiteral("Delete ") + clerk.name + QStringLiteral("'s account?"));
    QCOMPARE(answers.questions().at(0).text,
             QStringLiteral("Their activity history is kept for audit."));
    QCOMPARE(answers.questions().at(0).confirmLabel, QStringLiteral("Delete"));
    QTest::qWait(200);
    QCOMPARE(staffOnServer(till).size(), 3u);

    answers.confirmNext(true);
    press(child<QPushButton>(rowNamed(screen, clerk.name), "deleteButton"));
    QTRY_COMPARE(screen.staffRows().size(), 2);
    QVERIFY(!rowNamed(screen, clerk.name));
  }

  void aRoleIsChangedFromTheList() {
    TillFixture till;
    const auto clerk = till.account(QStringLiteral("SUPERVISOR"));
    StaffScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.staffRows().size(), 3);
    DialogAnswers answers;

    // Cancelled (or left as it was): nothing is sent.
    answers.chooseNext(std::nullopt);
    press(child<QPushButton>(rowNamed(screen, clerk.name), "changeRoleButton"));
    QCOMPARE(answers.choiceQuestions().size(), 1);
    const dialogs::ChoiceQuestion& asked = answers.choiceQuestions().at(0);
    QCOMPARE(asked.title, QStringLiteral("Change ") + clerk.name + QStringLiteral("'s role"));
    QCOMPARE(asked.current, QStringLiteral("SUPERVISOR"));
    QStringList labels;
    for (const auto& option : asked.options) labels << option.label;
    QCOMPARE(labels, QStringList({"Admin", "Supervisor", "Data entry staff", "Front desk clerk"}));
    QCOMPARE(asked.confirmLabel, QStringLiteral("Change role"));

    answers.chooseNext(QStringLiteral("FRONT_DESK"));
    press(child<QPushButton>(rowNamed(screen, clerk.name), "changeRoleButton"));
    QTRY_COMPARE(textOrNone(rowNamed(screen, clerk.name), "roleBadge"),
                 QStringLiteral("Front desk clerk"));
    for (const auto& member : staffOnServer(till))
      if (member["name"] == clerk.name.toStdString()) QCOMPARE(member["role"], "FRONT_DESK");
    const json logs = till.server()
                          .get("/api/activity-log?action=STAFF_ROLE_CHANGED", till.ownerToken())
                          .json["logs"];
    QCOMPARE(logs.size(), std::size_t{1});
    QCOMPARE(logs[0]["actorName"].get<std::string>(), till.state().user()->name.toStdString());
  }

  // The real question: a drop-down opened on the present role.
  void theRoleQuestionOffersTheFourRoles() {
    TillFixture till;
    const auto clerk = till.account(QStringLiteral("FRONT_DESK"));
    StaffScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.staffRows().size(), 2);
    press(child<QPushButton>(rowNamed(screen, clerk.name), "changeRoleButton"));
    QDialog* question = nullptr;
    QTRY_VERIFY((question = screen.findChild<QDialog*>(QStringLiteral("choiceDialog"))) &&
                question->isVisible());
    auto* roles = question->findChild<QComboBox*>(QStringLiteral("choiceField"));
    QCOMPARE(roles->count(), 4);
    QCOMPARE(roles->currentText(), QStringLiteral("Front desk clerk"));
    roles->setCurrentIndex(roles->findText(QStringLiteral("Data entry staff")));
    QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    QTRY_COMPARE(textOrNone(rowNamed(screen, clerk.name), "roleBadge"),
                 QStringLiteral("Data entry staff"));
  }

  void aFailedDeletionShowsANoticeAndKeepsTheList() {
    TillFixture till;
    const auto clerk = till.account(QStringLiteral("DATA_ENTRY"));
    StaffScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.staffRows().size(), 2);

    // Another till deletes the account first.
    std::string id;
    for (const auto& member : staffOnServer(till))
      if (member["name"] == clerk.name.toStdString()) id = member["id"];
    QCOMPARE(till.server().del("/api/staff/" + id, till.ownerToken()).status, 200);

    DialogAnswers answers;
    answers.confirmNext(true);
    press(child<QPushButton>(rowNamed(screen, clerk.name), "deleteButton"));
    QTRY_VERIFY(currentNotice(&screen));
    QVERIFY(!currentNotice(&screen)->text().isEmpty());
    QCOMPARE(screen.staffRows().size(), 2);
  }
};

QTEST_MAIN(StaffScreenTest)
#include "staff_screen_test.moc"
