// The attendance screen against the real server: scans typed into the focused field, the
// policy, the monthly report and its month, the recent scans, and the front-desk station that
// asks the server for nothing but scans.
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include "screens/staff/attendance_screen.h"
#include "support/dialog_answers.h"
#include "support/forwarding_proxy.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/ui.h"

using nlohmann::json;
using namespace test_support;

namespace {

QString tone(QWidget* parent, const char* name) {
  auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->property("tone").toString() : QStringLiteral("<none>");
}

// What a scanner does: the code's keys and Enter, into whichever widget has the focus.
void scan(const QString& code) {
  QWidget* focused = QApplication::focusWidget();
  QVERIFY(focused);
  QTest::keyClicks(focused, code);
  QTest::keyClick(focused, Qt::Key_Return);
}

QWidget* reportRowOf(const AttendanceScreen& screen, const QString& name) {
  for (QWidget* row : screen.reportRows())
    if (textOrNone(row, "reportName").startsWith(name + QStringLiteral(" ("))) return row;
  return nullptr;
}

// Writes attendance records straight into the server's database (its routes only stamp "now").
void execSql(const std::string& dbPath, const std::string& statement) {
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  QVERIFY2(rc == SQLITE_OK, message.c_str());
}

// A shop with one front-desk clerk.
struct Shop {
  TillFixture till;
  test_support::Account clerk;
  QString clerkCode;
  std::string clerkId;

  Shop() : clerk(till.account(QStringLiteral("FRONT_DESK"))) {
    const json staff = till.server().get("/api/staff", till.ownerToken()).json["staff"];
    for (const auto& member : staff)
      if (member["name"] == clerk.name.toStdString()) {
        clerkCode = QString::fromStdString(member["staffCode"].get<std::string>());
        clerkId = member["id"];
      }
  }
};

}  // namespace

class AttendanceScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // At 06:05 the night clerk's scan ends last night's shift rather than starting a new day.
  void aScanAfterMidnightClocksOutLastNightsShift() {
    TillFixture till(std::map<std::string, std::string>{{"ORVANTA_NOW", "2027-01-05T06:05:00"}});
    const Account clerk = till.account(QStringLiteral("FRONT_DESK"));
    std::string clerkId;
    QString clerkCode;
    const auto listed = till.server().get("/api/staff", till.ownerToken());
    for (const auto& member : listed.json["staff"])
      if (member["name"] == clerk.name.toStdString()) {
        clerkId = member["id"];
        clerkCode = QString::fromStdString(member["staffCode"].get<std::string>());
      }
    const qint64 eveningMs = QDateTime(QDate(2027, 1, 4), QTime(22, 0)).toMSecsSinceEpoch();
    execSql(till.server().dbPath(),
            "INSERT INTO attendance_records (id, user_id, date, clock_in, late, early_departure, "
            "staff_name, staff_code, created_ms) VALUES ('night', '" +
                clerkId + "', '2027-01-04', '2027-01-04T22:00:00.000', 0, 0, '" +
                clerk.name.toStdString() + "', '" + clerkCode.toStdString() + "', " +
                std::to_string(eveningMs) + ")");

    AttendanceScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QTRY_COMPARE(field(&screen, "resumptionField")->text(), QStringLiteral("08:00"));
    QTRY_COMPARE(screen.scanRows().size(), 1);
    QCOMPARE(QApplication::focusWidget(), field(&screen, "scanField"));
    scan(clerkCode);
    QTRY_COMPARE(screen.scanMessage(), clerk.name + QStringLiteral(" clocked out."));
    QTRY_COMPARE(textOrNone(screen.scanRows().at(0), "scanOut"), QStringLiteral("6:05 AM +1"));
    QCOMPARE(screen.scanRows().at(0)->findChild<QLabel*>("scanOut")->toolTip(),
             QStringLiteral("Clocked out Jan 5"));
    QCOMPARE(screen.scanRows().size(), 1);
    QCOMPARE(textOrNone(screen.scanRows().at(0), "scanDate"), QStringLiteral("Jan 4"));
    QCOMPARE(textOrNone(screen.scanRows().at(0), "scanIn"), QStringLiteral("10:00 PM"));
  }

  void scansClockInAndOutAndRefusalsShowTheServersText() {
    Shop shop;
    AttendanceScreen screen(shop.till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QTRY_COMPARE(field(&screen, "resumptionField")->text(), QStringLiteral("08:00"));
    QCOMPARE(field(&screen, "checkoutField")->text(), QStringLiteral("17:00"));
    QCOMPARE(field(&screen, "graceField")->text(), QStringLiteral("0"));
    QCOMPARE(QApplication::focusWidget(), field(&screen, "scanField"));
    QCOMPARE(field(&screen, "scanField")->placeholderText(),
             QStringLiteral("Scan or type staff code…"));
    QVERIFY(screen.findChild<QLabel*>(QStringLiteral("noScans"))->isVisible());
    QCOMPARE(textOrNone(&screen, "reportHeading"),
             QStringLiteral("Monthly report — ") + QDate::currentDate().toString("yyyy-MM"));

    // Blanks send nothing.
    scan(QStringLiteral("   "));
    QTest::qWait(200);
    QVERIFY(!screen.findChild<QLabel*>(QStringLiteral("scanMessage"))->isVisible());
    QCOMPARE(
        shop.till.server().get("/api/attendance", shop.till.ownerToken()).json["records"].size(),
        0u);

    scan(shop.clerkCode);
    QTRY_COMPARE(screen.scanMessage(), shop.clerk.name + QStringLiteral(" clocked in."));
    QVERIFY(!screen.scanMessageIsError());
    QCOMPARE(tone(&screen, "scanMessage"), QStringLiteral("success"));
    QCOMPARE(field(&screen, "scanField")->text(), QString());
    QTRY_COMPARE(screen.scanRows().size(), 1);
    QWidget* row = screen.scanRows().at(0);
    QCOMPARE(textOrNone(row, "scanName"), shop.clerk.name);
    QCOMPARE(textOrNone(row, "scanOut"), QStringLiteral("—"));
    QVERIFY(textOrNone(row, "scanIn").endsWith(QStringLiteral(" AM")) ||
            textOrNone(row, "scanIn").endsWith(QStringLiteral(" PM")));
    QWidget* reportRow = reportRowOf(screen, shop.clerk.name);
    QVERIFY(reportRow);
    QCOMPARE(textOrNone(reportRow, "reportName"),
             shop.clerk.name + QStringLiteral(" (") + shop.clerkCode + QStringLiteral(")"));
    QTRY_COMPARE(textOrNone(reportRowOf(screen, shop.clerk.name), "presentChip"),
                 QStringLiteral("1 present"));

    // A second scan within the minute is a repeat, not a clock-out.
    scan(shop.clerkCode);
    QTRY_COMPARE(screen.scanMessage(),
                 QStringLiteral("Already scanned — wait a minute before scanning again."));
    QVERIFY(screen.scanMessageIsError());
    field(&screen, "scanField")->clear();
    execSql(shop.till.server().dbPath(),
            "UPDATE attendance_records SET created_ms = created_ms - 61000");

    scan(shop.clerkCode);
    QTRY_COMPARE(screen.scanMessage(), shop.clerk.name + QStringLiteral(" clocked out."));
    QTRY_VERIFY(textOrNone(screen.scanRows().at(0), "scanOut") != QStringLiteral("—"));

    // Refusals: the server's message in the error colour, and the field empty for the next
    // card (a code left behind would be read in front of it).
    scan(shop.clerkCode);
    QTRY_COMPARE(screen.scanMessage(),
                 shop.clerk.name + QStringLiteral(" has already clocked in and out today."));
    QVERIFY(screen.scanMessageIsError());
    QCOMPARE(tone(&screen, "scanMessage"), QStringLiteral("danger"));
    QCOMPARE(field(&screen, "scanField")->text(), QString());

    scan(QStringLiteral("EMP-999"));
    QTRY_COMPARE(screen.scanMessage(), QStringLiteral("No staff member has the code EMP-999."));
    QCOMPARE(tone(&screen, "scanMessage"), QStringLiteral("danger"));
    QCOMPARE(field(&screen, "scanField")->text(), QString());
    scan(shop.clerkCode);
    QTRY_COMPARE(screen.scanMessage(),
                 shop.clerk.name + QStringLiteral(" has already clocked in and out today."));

    scan(QStringLiteral("EMP-999"));
    QTRY_COMPARE(screen.scanMessage(), QStringLiteral("No staff member has the code EMP-999."));
    // A blank Enter keeps the last message.
    scan(QStringLiteral("  "));
    QTest::qWait(200);
    QCOMPARE(screen.scanMessage(), QStringLiteral("No staff member has the code EMP-999."));
  }

  void recentScansListTheFirstThirtyAsTheyStand() {
    Shop shop;
    // 45 days of records; the newest two carry the flags. Times keep their own offset.
    std::string insert;
    for (int i = 0; i < 45; ++i) {
      const QDate day = QDate(2025, 3, 7).addDays(-i);
      const std::string date = day.toString(Qt::ISODate).toStdString();
      std::string in = "'" + date + "T09:00:00.000+01:00'";
      std::string out = "'" + date + "T17:30:00.000+01:00'";
      int late = 0;
      int early = 0;
      if (i == 0) {
        in = "'" + date + "T08:05:00.000+01:00'";
        out = "NULL";
        late = 1;
      } else if (i == 1) {
        in = "'" + date + "T07:55:00.000+01:00'";
        out = "'" + date + "T16:30:00.000-05:00'";
        early = 1;
      }
      insert +=
          "INSERT INTO attendance_records (id, user_id, date, clock_in, clock_out, late, "
          "early_departure, staff_name, staff_code, created_ms) VALUES ('rec-" +
          std::to_string(i) + "', '" + shop.clerkId + "', '" + date + "', " + in + ", " + out +
          ", " + std::to_string(late) + ", " + std::to_string(early) + ", '" +
          shop.clerk.name.toStdString() + "', '" + shop.clerkCode.toStdString() + "', " +
          std::to_string(1741330000000LL - i * 86400000LL) + ");";
    }
    execSql(shop.till.server().dbPath(), insert);

    AttendanceScreen screen(shop.till.signIn(QStringLiteral("SUPERVISOR")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.records().size(), 45);
    QCOMPARE(screen.scanRows().size(), AttendanceScreen::kRecentScansShown);

    QWidget* newest = screen.scanRows().at(0);
    QCOMPARE(textOrNone(newest, "scanDate"), QStringLiteral("Mar 7"));
    QCOMPARE(tone(newest, "scanDate"), QStringLiteral("faint"));
    QCOMPARE(textOrNone(newest, "scanName"), shop.clerk.name);
    QCOMPARE(textOrNone(newest, "scanIn"), QStringLiteral("8:05 AM"));
    QCOMPARE(tone(newest, "scanIn"), QStringLiteral("warning"));
    QCOMPARE(textOrNone(newest, "scanOut"), QStringLiteral("—"));
    QCOMPARE(tone(newest, "scanOut"), QStringLiteral("neutral"));

    QWidget* early = screen.scanRows().at(1);
    QCOMPARE(textOrNone(early, "scanDate"), QStringLiteral("Mar 6"));
    QCOMPARE(textOrNone(early, "scanIn"), QStringLiteral("7:55 AM"));
    QCOMPARE(tone(early, "scanIn"), QStringLiteral("neutral"));
    QCOMPARE(textOrNone(early, "scanOut"), QStringLiteral("4:30 PM"));
    QCOMPARE(tone(early, "scanOut"), QStringLiteral("warning"));

    QCOMPARE(textOrNone(screen.scanRows().at(29), "scanDate"), QStringLiteral("Feb 6"));
  }

  void thePolicySavesWhatWasTypedAndShowsRefusals() {
    Shop shop;
    AttendanceScreen screen(shop.till.signIn(QStringLiteral("ADMIN")));
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(field(&screen, "resumptionField")->text(), QStringLiteral("08:00"));
    const auto policy = [&] {
      return shop.till.server()
          .get("/api/attendance/policy", shop.till.ownerToken())
          .json["policy"];
    };

    struct Case {
      const char* resumption;
      const char* grace;
      int savedGrace;
    };
    for (const Case& c :
         {Case{" 07:45 ", " 15 ", 15}, Case{"07:30", "ten", 0}, Case{"07:30", "", 0}}) {
      typeInto(field(&screen, "resumptionField"), QString::fromUtf8(c.resumption));
      typeInto(field(&screen, "graceField"), QString::fromUtf8(c.grace));
      click(&screen, "savePolicyButton");
      QTRY_COMPARE(screen.policyMessage(), QStringLiteral("Policy saved."));
      QTRY_VERIFY(child<QPushButton>(&screen, "savePolicyButton")->isEnabled());
      QCOMPARE(policy()["lateGraceMinutes"].get<int>(), c.savedGrace);
      QCOMPARE(policy()["resumptionTime"], QString::fromUtf8(c.resumption).trimmed().toStdString());
      // The reload writes the stored values back into the fields.
      QCOMPARE(field(&screen, "graceField")->text(), QString::number(c.savedGrace));
    }

    // The till sends "8am" as typed; the server's refusal shows under the button.
    typeInto(field(&screen, "resumptionField"), QStringLiteral("8am"));
    click(&screen, "savePolicyButton");
    QTRY_COMPARE(screen.policyMessage(),
                 QStringLiteral("Times must be in HH:mm form, e.g. 08:00."));
    QVERIFY(screen.findChild<QLabel*>(QStringLiteral("policyMessage"))->isVisible());
    QCOMPARE(field(&screen, "resumptionField")->text(), QStringLiteral("8am"));
    QTRY_VERIFY(child<QPushButton>(&screen, "savePolicyButton")->isEnabled());
    QCOMPARE(child<QPushButton>(&screen, "savePolicyButton")->text(),
             QStringLiteral("Save policy"));
    QCOMPARE(policy()["resumptionTime"], "07:30");
  }

  void changingTheMonthReloadsTheReportForIt() {
    Shop shop;
    ForwardingProxy proxy(shop.till.server().port());
    QTemporaryDir folder;
    AppState state(folder.filePath(QStringLiteral("preferences.ini")), proxy.baseUrl());
    test_support::runTask(state.bootstrap());
    test_support::runTask(state.login(TillFixture::kOwnerEmail, TillFixture::kOwnerPassword));

    AttendanceScreen screen(state);
    screen.resize(1100, 900);
    screen.show();
    QTRY_COMPARE(screen.reportRows().size(), 2);
    DialogAnswers answers;
    click(&screen, "changeMonthButton");
    QCOMPARE(answers.dateRequests().size(), 1);
    QCOMPARE(answers.dateRequests().at(0).initial, QDate::currentDate());
    QCOMPARE(answers.dateRequests().at(0).first, QDate(2020, 1, 1));
    QCOMPARE(answers.dateRequests().at(0).last, QDate(2100, 1, 1));
    const QString thisMonth = QDate::currentDate().toString("yyyy-MM");
    QCOMPARE(screen.month(), thisMonth);

    const qsizetype before = proxy.seen().size();
    answers.dateNext(QDate(2025, 3, 31));
    click(&screen, "changeMonthButton");
    QCOMPARE(textOrNone(&screen, "reportHeading"), QStringLiteral("Monthly report — 2025-03"));
    QTRY_VERIFY(proxy.seen().size() >= before + 3);
    QTRY_VERIFY(proxy.seen().contains(QStringLiteral("GET /api/attendance/report?month=2025-03")));
  }

  void theFrontDeskGetsTheScanStationAndNothingElse() {
    Shop shop;
    ForwardingProxy proxy(shop.till.server().port());
    QTemporaryDir folder;
    AppState state(folder.filePath(QStringLiteral("preferences.ini")), proxy.baseUrl());
    test_support::runTask(state.bootstrap());
    test_support::runTask(state.login(shop.clerk.email, shop.clerk.password));
    const qsizetype signedIn = proxy.seen().size();

    AttendanceScreen screen(state);
    screen.resize(1100, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QTest::qWait(300);
    QCOMPARE(proxy.seen().size(), signedIn);
    QVERIFY(screen.findChild<QWidget*>(QStringLiteral("scanCard"))->isVisible());
    for (const char* card : {"policyCard", "reportCard", "recentCard"})
      QVERIFY(!screen.findChild<QWidget*>(QString::fromLatin1(card)));

    scan(shop.clerkCode);
    QTRY_COMPARE(screen.scanMessage(), shop.clerk.name + QStringLiteral(" clocked in."));
    QTest::qWait(300);
    QCOMPARE(proxy.seen().mid(signedIn), QStringList({"POST /api/attendance/scan"}));
  }
};

QTEST_MAIN(AttendanceScreenTest)
#include "attendance_screen_test.moc"
