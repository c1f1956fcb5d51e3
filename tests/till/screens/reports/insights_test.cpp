// The insights screen against the real server: today against yesterday, the product lists, low
// stock, and the PDF export through the save dialog.
#include <sqlite3.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

#include "screens/common/report_parts.h"
#include "screens/reports/insights_screen.h"
#include "support/dialog_answers.h"
#include "support/till_fixture.h"
#include "widgets/app_badge.h"
#include "widgets/elided_label.h"
#include "widgets/money_text.h"

using nlohmann::json;
using test_support::DialogAnswers;
using test_support::TillFixture;

namespace {

// Runs one statement on the server's database; the server keeps running meanwhile (WAL).
void execSql(const std::string& path, const std::string& statement) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) qFatal("cannot open %s", path.c_str());
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    qFatal("%s: %s", statement.c_str(), error);
  sqlite3_close(db);
}

// Three products: Apple (small margin) sold twice yesterday, Berry (large margin) sold once
// today, Cherry never sold and low on stock. Today's sales are lower than yesterday's while
// today's profit is higher.
struct TwoDayShop {
  TillFixture till;
  json yesterdaySale;
  json todaySale;

  TwoDayShop() {
    const std::string apple = product("Apple", 100, 90, 100);
    const std::string berry = product("Berry", 100, 10, 100);
    product("Cherry", 50, 20, 2);
    yesterdaySale = sell(apple, 2);
    todaySale = sell(berry, 1);
    // The server stamps sales with its own clock; this one is moved to the day before.
    const std::string created = yesterdaySale["createdAt"];
    const QDate today =
        QDate::fromString(QString::fromStdString(created.substr(0, 10)), Qt::ISODate);
    const std::string day = today.addDays(-1).toString(Qt::ISODate).toStdString();
    yesterdaySale["createdAt"] = day + created.substr(10);
    execSql(till.server().dbPath(), "UPDATE sales SET local_day = '" + day + "', created_at = '" +
                                        yesterdaySale["createdAt"].get<std::string>() +
                                        "', created_ms = created_ms - 86400000 WHERE id = '" +
                                        yesterdaySale["id"].get<std::string>() + "'");
  }

  std::string product(const std::string& name, double price, double cost, double stock) {
    const auto reply = till.server().post("/api/products",
                                          {{"name", name},
                                           {"sellingPrice", price},
                                           {"costPrice", cost},
                                           {"stockQty", stock},
                                           {"lowStockThreshold", 5},
                                           {"unlimitedStock", false}},
                                          till.ownerToken());
    if (reply.status != 201) qFatal("product refused: %s", reply.body.c_str());
    return reply.json["product"]["id"];
  }

  json sell(const std::string& id, int quantity) {
    const auto reply = till.server().post(
        "/api/sales",
        {{"items", {{{"productId", id}, {"quantity", quantity}}}}, {"paymentMethod", "CARD"}},
        till.ownerToken());
    if (reply.status != 201) qFatal("sale refused: %s", reply.body.c_str());
    return reply.json["sale"];
  }
};

QString text(QWidget* parent, const QString& name) {
  if (auto* elided = parent->findChild<ElidedLabel*>(name)) return elided->fullText();
  auto* label = parent->findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<none>");
}

QWidget* card(QWidget& screen, const QString& name) {
  return screen.findChild<QWidget*>(name);
}

QString money(const json& amount) {
  return money(amount.get<double>(), QStringLiteral("₦"));
}

// Sets the process time zone for as long as it lives.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TimeZone() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace

class InsightsTest : public QObject {
  Q_OBJECT

 private slots:
  void todayIsComparedWithYesterday() {
    TwoDayShop shop;
    InsightsScreen screen(shop.till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(screen.products().has_value());

    QWidget* sales = card(screen, QStringLiteral("stat:Sales today"));
    QVERIFY(sales);
    QCOMPARE(text(sales, "statValue"), money(shop.todaySale["total"]));
    QCOMPARE(text(sales, "statBelow"), QStringLiteral("vs ") + money(shop.yesterdaySale["total"]) +
                                           QStringLiteral(" yesterday"));
    auto* salesBadge = sales->findChild<AppBadge*>(QStringLiteral("statBadge"));
    QVERIFY(salesBadge);
    QCOMPARE(salesBadge->text(), QStringLiteral("-50%"));
    QCOMPARE(salesBadge->tone(), BadgeTone::danger);

    // Profit: 100 - 10 today against 2 x (100 - 90) yesterday.
    QWidget* profit = card(screen, QStringLiteral("stat:Profit today"));
    QCOMPARE(text(profit, "statValue"), money(json(90.0)));
    QCOMPARE(text(profit, "statBelow"), QStringLiteral("vs ₦20.00 yesterday"));
    auto* profitBadge = profit->findChild<AppBadge*>(QStringLiteral("statBadge"));
    QCOMPARE(profitBadge->text(), QStringLiteral("+350%"));
    QCOMPARE(profitBadge->tone(), BadgeTone::success);

    QWidget* count = card(screen, QStringLiteral("stat:Transactions"));
    QCOMPARE(text(count, "statValue"), QStringLiteral("1"));
    QCOMPARE(text(count, "statBelow"), QStringLiteral("vs 1 yesterday"));
    QVERIFY(!count->findChild<AppBadge*>());
    // A shop that takes nothing for rooms has no card for them.
    QVERIFY(!card(screen, QStringLiteral("stat:Rooms today")));
  }

  // A hotel sees what its rooms took beside its sales.
  void roomTakingsHaveACardOfTheirOwn() {
    TillFixture till;
    till.runSetup(QStringLiteral("Corner Hotel"), QStringLiteral("HOTEL"));
    const auto room = till.server().post("/api/rooms", {{"name", "Suite"}, {"ratePerNight", 15000}},
                                         till.ownerToken());
    QCOMPARE(room.status, 201);
    const auto booked = till.server().post("/api/reservations",
                                           {{"roomId", room.json["room"]["id"]},
                                            {"guestName", "Ngozi"},
                                            {"checkIn", "2026-04-01"},
                                            {"checkOut", "2026-04-03"},
                                            {"totalAmount", 30000},
                                            {"paymentMethod", "CASH"}},
                                           till.ownerToken());
    QCOMPARE(booked.status, 201);
    InsightsScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(card(screen, QStringLiteral("stat:Rooms today")));
    QWidget* rooms = card(screen, QStringLiteral("stat:Rooms today"));
    QCOMPARE(text(rooms, "statValue"), QStringLiteral("₦30,000.00"));
    QCOMPARE(text(rooms, "statBelow"), QStringLiteral("vs ₦0.00 yesterday"));
    QCOMPARE(text(card(screen, QStringLiteral("stat:Sales today")), "statValue"),
             QStringLiteral("₦0.00"));
  }

  // Today's Berry comes back: today's sales and profit lose it, Berry no longer counts as sold,
  // and the screen says the figures are net.
  void figuresAreNetOfReturns() {
    TwoDayShop shop;
    const std::string saleId = shop.todaySale["id"];
    const auto reply = shop.till.server().post(
        "/api/sales/" + saleId + "/returns",
        {{"items", {{{"saleLineId", shop.todaySale["items"][0]["id"]}, {"quantity", 1}}}},
         {"reason", "Bruised"}},
        shop.till.ownerToken());
    QVERIFY2(reply.status == 201, reply.body.c_str());
    InsightsScreen screen(shop.till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(screen.products().has_value());

    QCOMPARE(text(card(screen, "stat:Sales today"), "statValue"), money(json(0.0)));
    QCOMPARE(text(card(screen, "stat:Profit today"), "statValue"), money(json(0.0)));
    QCOMPARE(text(&screen, "netOfReturns"),
             QStringLiteral("Sales, profit and quantities sold are net of returns."));
    const auto top = card(screen, "topProducts")->findChildren<QWidget*>("productRow");
    QCOMPARE(top.size(), 1);
    QCOMPARE(text(top[0], "productName"), QStringLiteral("Apple"));
    QStringList slow;
    for (QWidget* row : card(screen, "lowDemand")->findChildren<QWidget*>("productRow"))
      slow << text(row, "productName") + " | " + text(row, "productQty");
    QCOMPARE(slow,
             (QStringList{QStringLiteral("Cherry | 0 sold"), QStringLiteral("Berry | 0 sold")}));
  }

  void productListsAndLowStock() {
    TwoDayShop shop;
    InsightsScreen screen(shop.till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_VERIFY(screen.products().has_value());

    const auto rows = [&](const QString& list) {
      QStringList shown;
      for (QWidget* row : card(screen, list)->findChildren<QWidget*>(QStringLiteral("productRow")))
        shown << text(row, "productName") + " | " + text(row, "productQty") + " | " +
                     text(row, "productLastSold");
      return shown;
    };
    const QRegularExpression lastSold(
        QStringLiteral("^last sold \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
    const QStringList top = rows(QStringLiteral("topProducts"));
    QCOMPARE(top.size(), 2);
    QVERIFY(top[0].startsWith(QStringLiteral("Apple | 2 sold | last sold ")));
    QVERIFY(top[1].startsWith(QStringLiteral("Berry | 1 sold | last sold ")));
    for (QWidget* row :
         card(screen, QStringLiteral("topProducts"))->findChildren<QWidget*>("productRow"))
      QVERIFY2(lastSold.match(text(row, "productLastSold")).hasMatch(),
               qPrintable(text(row, "productLastSold")));
    const QStringList slow = rows(QStringLiteral("lowDemand"));
    QCOMPARE(slow, QStringList{QStringLiteral("Cherry | 0 sold | never sold")});  // no top seller

    auto* lowStock = card(screen, QStringLiteral("lowStock"));
    const auto lowRows = lowStock->findChildren<QWidget*>(QStringLiteral("lowStockRow"));
    QCOMPARE(lowRows.size(), 1);
    QCOMPARE(text(lowRows[0], "productName"), QStringLiteral("Cherry"));
    auto* badge = lowRows[0]->findChild<AppBadge*>(QStringLiteral("stockBadge"));
    QCOMPARE(badge->text(), QStringLiteral("2 left"));
    QCOMPARE(badge->tone(), BadgeTone::warning);
  }

  void emptyListsSayNothingIsThere() {
    TillFixture till;
    InsightsScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_VERIFY(screen.products().has_value());
    for (const char* list : {"topProducts", "lowDemand"})
      QCOMPARE(text(card(screen, list), "emptyList"), QStringLiteral("Nothing here yet."));
    QCOMPARE(text(card(screen, "lowStock"), "emptyList"),
             QStringLiteral("Nothing is low on stock."));
    // Nothing sold yesterday: nothing to compare with, so no badge at all.
    QVERIFY(!card(screen, "overview")->findChild<AppBadge*>());
  }

  void changeBadges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<int>("tone");
    QTest::newRow("rise") << "12.5"
                          << "+12.5%" << int(BadgeTone::success);
    QTest::newRow("fall") << "-4"
                          << "-4%" << int(BadgeTone::danger);
    QTest::newRow("whole fall written as a fraction") << "-4.0"
                                                      << "-4%" << int(BadgeTone::danger);
    QTest::newRow("no change") << "0"
                               << "+0%" << int(BadgeTone::success);
    QTest::newRow("negative zero") << "-0.0"
                                   << "+0%" << int(BadgeTone::success);
  }
  void changeBadges() {
    QFETCH(QString, change);
    QFETCH(QString, badge);
    QFETCH(int, tone);
    const auto overview = InsightsOverview::fromJson(json::parse(
        R"({"percentChange":{"sales":)" + change.toStdString() + R"(,"profit":null}})"));
    QVERIFY(overview.salesChange.has_value());
    QVERIFY(!overview.profitChange.has_value());
    QCOMPARE(InsightsScreen::changeText(*overview.salesChange), badge);
    QCOMPARE(int(InsightsScreen::changeTone(*overview.salesChange)), tone);
  }

  void lastSoldIsShownInLocalTime() {
    QCOMPARE(InsightsScreen::lastSoldText(std::nullopt), QStringLiteral("never sold"));
    TimeZone plusOne("UTC-1");  // POSIX: one hour ahead of UTC
    QCOMPARE(InsightsScreen::lastSoldText(QStringLiteral("2025-03-07T13:05:00Z")),
             QStringLiteral("last sold 2025-03-07 14:05"));
    QCOMPARE(InsightsScreen::lastSoldText(QStringLiteral("2025-03-07T14:05:00.000+01:00")),
             QStringLiteral("last sold 2025-03-07 14:05"));
  }

  void exportSavesThePdfWhereTheUserChose() {
    TillFixture till;
    InsightsScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    auto* button = screen.findChild<QPushButton*>(QStringLiteral("exportButton"));
    QCOMPARE(button->text(), QStringLiteral("Export PDF"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    {
      QFile stale(path);  // an older file there is replaced
      QVERIFY(stale.open(QIODevice::WriteOnly));
      stale.write("old contents that are longer than nothing");
    }
    DialogAnswers answers;
    answers.saveNext(path);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("Exporting…"));
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY(!screen.exporting());
    QCOMPARE(screen.message().value_or(QString()), QStringLiteral("Saved to ") + path);
    QCOMPARE(text(&screen, "exportMessage"), QStringLiteral("Saved to ") + path);
    QCOMPARE(button->text(), QStringLiteral("Export PDF"));
    QVERIFY(button->isEnabled());

    QCOMPARE(answers.saveRequests().size(), 1);
    const auto& request = answers.saveRequests().at(0);
    QCOMPARE(request.title, QStringLiteral("Save insights report"));
    QCOMPARE(request.extensions, QStringList{QStringLiteral("pdf")});
    QVERIFY2(QRegularExpression(QStringLiteral("^sales-insights-\\d{4}-\\d\\d-\\d\\d\\.pdf$"))
                 .match(request.suggestedName)
                 .hasMatch(),
             qPrintable(request.suggestedName));
    // Named for the local day of the export (either side of a midnight during the test).
    const QString day = request.suggestedName.mid(15, 10);
    QVERIFY(day == QDate::currentDate().toString(Qt::ISODate) ||
            day == QDate::currentDate().addDays(-1).toString(Qt::ISODate));

    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(!bytes.contains("old contents"));

    // Cancelling the dialog: no message, and the button is back.
    answers.saveNext(std::nullopt);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!screen.message().has_value());
    QTRY_VERIFY(!screen.exporting());
    QCOMPARE(answers.saveRequests().size(), 2);
    QVERIFY(!screen.message().has_value());
    QVERIFY(screen.findChild<QLabel*>(QStringLiteral("exportMessage"))->isHidden());
    QVERIFY(button->isEnabled());
  }

  void aRefusedExportOpensNoDialog() {
    TillFixture till;
    // The server keeps the report to managers; a front desk clerk is refused.
    InsightsScreen screen(till.signIn(QStringLiteral("FRONT_DESK")));
    screen.show();
    DialogAnswers answers;
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("exportButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!screen.exporting());
    QCOMPARE(screen.message().value_or(QString()),
             QStringLiteral("Could not export: Could not generate the PDF report."));
    QVERIFY(answers.saveRequests().isEmpty());
    // Its loads were refused too: the screen stays at its header.
    QVERIFY(!screen.overview().has_value());
    QVERIFY(!card(screen, QStringLiteral("overview")));
  }

  void anUnwritablePathIsReported() {
    TillFixture till;
    InsightsScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTemporaryDir folder;
    DialogAnswers answers;
    answers.saveNext(folder.filePath(QStringLiteral("missing-folder/report.pdf")));
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("exportButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!screen.exporting());
    QVERIFY2(screen.message().value_or(QString()).startsWith(QStringLiteral("Could not export: ")),
             qPrintable(screen.message().value_or(QString())));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("missing-folder/report.pdf"))));
  }
};

QTEST_MAIN(InsightsTest)
#include "insights_test.moc"
