// The activity log screen against the real server: the unfiltered list on opening, filters
// applied by the button only and sent as typed, and the four columns of a row.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "screens/common/report_parts.h"
#include "screens/reports/activity_log_screen.h"
#include "support/till_fixture.h"
#include "widgets/elided_label.h"

using nlohmann::json;
using test_support::TillFixture;

namespace {

// A server time as the till shows it: local, to the minute.
QString shownTime(const std::string& iso) {
  return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs)
      .toLocalTime()
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString text(QWidget* parent, const char* name) {
  if (auto* elided = parent->findChild<ElidedLabel*>(QString::fromLatin1(name)))
    return elided->fullText();
  auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

QStringList column(const ActivityLogScreen& screen, const char* name) {
  QStringList shown;
  for (QWidget* row : screen.logRows()) shown << text(row, name);
  return shown;
}

void addProduct(TillFixture& till, const std::string& name) {
  const auto reply =
      till.server().post("/api/products", {{"name", name}, {"sellingPrice", 10.0}, {"stockQty", 5}},
                         till.ownerToken());
  if (reply.status != 201) qFatal("product refused: %s", reply.body.c_str());
}

}  // namespace

class ActivityLogTest : public QObject {
  Q_OBJECT

 private slots:
  void filtersApplyOnlyWithTheButton() {
    TillFixture till;
    addProduct(till, "Soap");
    ActivityLogScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(!screen.entries().isEmpty());
    const int opened = screen.logRows().size();
    QCOMPARE(opened, screen.entries().size());
    QVERIFY(column(screen, "logAction").contains(QStringLiteral("Product created")));
    QVERIFY(column(screen, "logActor").contains(QStringLiteral("Owner")));
    QVERIFY(!screen.findChild<QLabel*>(QStringLiteral("noActivity"))->isVisible());

    // Typing and Enter alone do not reload: a new entry at the server stays unseen.
    addProduct(till, "Rice");
    auto* action = screen.findChild<QLineEdit*>(QStringLiteral("actionField"));
    QTest::keyClicks(action, QStringLiteral("product_created"));
    QTest::keyClick(action, Qt::Key_Return);
    QTest::qWait(400);
    QCOMPARE(screen.logRows().size(), opened);

    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("filterButton")),
                      Qt::LeftButton);
    QTRY_COMPARE(screen.logRows().size(), 2);
    QCOMPARE(column(screen, "logAction"),
             (QStringList{QStringLiteral("Product created"), QStringLiteral("Product created")}));

    // The words shown find the same entries.
    action->clear();
    QTest::keyClicks(action, QStringLiteral("Product created"));
    screen.logRows().first()->setObjectName(QStringLiteral("stale"));  // counted again on reload
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("filterButton")),
                      Qt::LeftButton);
    QTRY_COMPARE(screen.logRows().size(), 2);
    QCOMPARE(column(screen, "logAction"),
             (QStringList{QStringLiteral("Product created"), QStringLiteral("Product created")}));
    action->setText(QStringLiteral("product_created"));

    // Nothing matches: the empty line.
    QTest::keyClicks(action, QStringLiteral("-nothing"));
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("filterButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(screen.logRows().isEmpty());
    QVERIFY(screen.findChild<QLabel*>(QStringLiteral("noActivity"))->isVisible());
    QCOMPARE(text(&screen, "noActivity"), QStringLiteral("No matching activity."));
  }

  void fieldsAreSentAsTyped() {
    TillFixture till;
    // "Owner" has no space in the name; the signed-in "SUPERVISOR 1" has one.
    addProduct(till, "Soap");
    ActivityLogScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(column(screen, "logActor").contains(QStringLiteral("Owner")));

    QTest::keyClicks(screen.findChild<QLineEdit*>(QStringLiteral("staffNameField")),
                     QStringLiteral(" "));
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("filterButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!column(screen, "logActor").contains(QStringLiteral("Owner")));
    QVERIFY(!screen.logRows().isEmpty());
    for (const QString& actor : column(screen, "logActor")) QVERIFY(actor.contains(' '));
  }

  void actionsReadAsWords() {
    QCOMPARE(activityActionText(QStringLiteral("ATTENDANCE_CLOCK_OUT")),
             QStringLiteral("Attendance clock out"));
    QCOMPARE(activityActionText(QStringLiteral("LOGIN")), QStringLiteral("Login"));
    QCOMPARE(activityActionText(QStringLiteral("MISSING_PRODUCT_REPORTED")),
             QStringLiteral("Missing product reported"));
    QCOMPARE(activityActionText(QString()), QString());
  }

  // A scan at the station is the scanned person's entry, with the one signed in named beside it.
  void aScanIsCreditedToThePersonScanned() {
    TillFixture till;
    const auto clerk = till.account(QStringLiteral("FRONT_DESK"));
    const json staff = till.server().get("/api/staff", till.ownerToken()).json["staff"];
    std::string clerkCode;
    for (const auto& member : staff)
      if (member["name"] == clerk.name.toStdString()) clerkCode = member["staffCode"];
    QVERIFY(!clerkCode.empty());
    const auto scanned =
        till.server().post("/api/attendance/scan", {{"staffCode", clerkCode}}, till.ownerToken());
    QCOMPARE(scanned.status, 200);

    ActivityLogScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTest::keyClicks(screen.findChild<QLineEdit*>(QStringLiteral("actionField")),
                     QStringLiteral("clock in"));
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("filterButton")),
                      Qt::LeftButton);
    QTRY_COMPARE(screen.logRows().size(), 1);
    QWidget* row = screen.logRows().first();
    QCOMPARE(text(row, "logActor"), clerk.name);
    QCOMPARE(text(row, "logAction"), QStringLiteral("Attendance clock in"));
    QVERIFY2(text(row, "logDetail").contains(QStringLiteral("at the till: Owner")),
             qPrintable(text(row, "logDetail")));
  }

  void aRowShowsTimeActorActionAndWhere() {
    TillFixture till;
    addProduct(till, "Soap");
    AppState& state = till.signIn(QStringLiteral("SUPER_ADMIN"));
    ActivityLogScreen screen(state);
    screen.show();
    QTRY_VERIFY(!screen.entries().isEmpty());
    const json logs = till.server().get("/api/activity-log", till.ownerToken()).json["logs"];
    QVERIFY(logs.is_array() && !logs.empty());
    // The screen keeps the server's order; compare the rows with the entries at the server.
    for (int i = 0; i < screen.logRows().size(); ++i) {
      QWidget* row = screen.logRows().at(i);
      const ActivityLogEntry& entry = screen.entries().at(i);
      QCOMPARE(text(row, "logTime"), shownTime(entry.createdAt.toStdString()));
      QCOMPARE(text(row, "logActor"), entry.actorName);
      QCOMPARE(text(row, "logAction"), activityActionText(entry.action));
      QCOMPARE(row->findChild<QLabel*>(QStringLiteral("logAction"))->toolTip(), entry.action);
      QCOMPARE(text(row, "logDetail"),
               entry.terminalId.value_or(QString()) + ' ' + entry.metadata.value_or(QString()));
    }
    QCOMPARE(screen.entries().first().actorName,
             QString::fromStdString(logs[0]["actorName"].get<std::string>()));
    QCOMPARE(screen.entries().first().createdAt,
             QString::fromStdString(logs[0]["createdAt"].get<std::string>()));
  }
};

QTEST_MAIN(ActivityLogTest)
#include "activity_log_test.moc"
