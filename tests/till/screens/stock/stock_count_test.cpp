// The Stock count screen against the real server: scans add one, a typed figure replaces, the
// screen shows expected, counted, differences and the variance before posting, a sale made
// between counting and posting stays sold, and an open count can be resumed.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "screens/stock/product_picker.h"
#include "screens/stock/stock_count_screen.h"
#include "stock_test_support.h"
#include "support/dialog_answers.h"
#include "support/widget_driving.h"
#include "widgets/error_banner.h"

using namespace test_support;
using namespace stock_test;

namespace {

template <typename T = QWidget>
T* in(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

QWidget* lineOf(QWidget* screen, const std::string& productId) {
  for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("countLine")))
    if (row->isVisible() &&
        row->property("productId").toString() == QString::fromStdString(productId))
      return row;
  return nullptr;
}

QWidget* countRowOf(QWidget* screen, const QString& countId) {
  for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("countRow")))
    if (row->isVisible() && row->property("countId").toString() == countId) return row;
  return nullptr;
}

}  // namespace

class StockCountTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TillFixture> till_;
  std::string milk_, tea_, soap_, drinks_;

  std::unique_ptr<StockCountScreen> open(AppState& state) {
    auto screen = std::make_unique<StockCountScreen>(state);
    screen->resize(1366, 900);
    screen->show();
    if (!QTest::qWaitForWindowExposed(screen.get())) qFatal("screen not shown");
    // Ready once the categories are in the scope list.
    QTest::qWaitFor([&] { return in<QComboBox>(screen.get(), "countScopeCombo")->count() == 2; });
    return screen;
  }

  QString row(QWidget* screen, const std::string& productId, const char* name) {
    QWidget* line = lineOf(screen, productId);
    return line ? text(line, name) : QStringLiteral("<no line>");
  }

 private slots:
  void initTestCase() {
    till_ = std::make_unique<TillFixture>();
    drinks_ =
        created(till_->server().post("/api/categories", {{"name", "Drinks"}}, till_->ownerToken()),
                "category")["id"];
    milk_ = product(*till_, {{"name", "Milk"},
                             {"barcode", "12345678"},
                             {"costPrice", 50.0},
                             {"stockQty", 10},
                             {"categoryId", drinks_}});
    tea_ = product(*till_, {{"name", "Tea"},
                            {"barcode", "87654321"},
                            {"costPrice", 20.0},
                            {"stockQty", 4},
                            {"categoryId", drinks_}});
    soap_ = product(*till_, {{"name", "Soap"}, {"barcode", "44445555"}, {"stockQty", 3}});
  }
  void cleanupTestCase() { till_.reset(); }

  void aCountWithScansATypedFigureAndASaleBeforePosting() {
    Scanner scanner;
    AppState& state = till_->signIn(QStringLiteral("DATA_ENTRY"));
    std::unique_ptr<StockCountScreen> screen = open(state);
    auto* scope = in<QComboBox>(screen.get(), "countScopeCombo");
    scope->setCurrentIndex(scope->findText(QStringLiteral("Category: Drinks")));
    click(screen.get(), "startCountButton");
    QTRY_VERIFY(screen->count().has_value());
    QCOMPARE(screen->count()->lines.size(), 2);  // the category's products only
    QCOMPARE(text(screen.get(), "countTitle"), QStringLiteral("Counting — Drinks"));
    QCOMPARE(row(screen.get(), milk_, "countExpected"), QStringLiteral("10"));

    // Two scans: two counted. A product outside the count is named, not counted.
    scanner.scan(screen.get(), QStringLiteral("12345678"));
    QTRY_COMPARE(screen->count()->countedLines, 1);
    scanner.scan(screen.get(), QStringLiteral("12345678"));
    QTRY_COMPARE(in<QLineEdit>(lineOf(screen.get(), milk_), "countedField")->text(),
                 QStringLiteral("2"));
    scanner.scan(screen.get(), QStringLiteral("44445555"));
    QTRY_COMPARE(text(screen.get(), "pickerStatus"),
                 QStringLiteral("Soap is not part of this count."));
    // A scan while the cursor is in Milk's own field counts there too; leaving the field then
    // does not take it back.
    QLineEdit* milkField = in<QLineEdit>(lineOf(screen.get(), milk_), "countedField");
    milkField->setFocus();
    QTRY_VERIFY(milkField->hasFocus());
    scanner.scan(screen.get(), QStringLiteral("12345678"));
    QTRY_COMPARE(milkField->text(), QStringLiteral("3"));

    // Tea typed: 6 on the shelf, entered with Enter; typing again replaces it.
    QLineEdit* teaField = in<QLineEdit>(lineOf(screen.get(), tea_), "countedField");
    typeInto(teaField, QStringLiteral("7"));
    QTest::keyClick(teaField, Qt::Key_Return);
    QTRY_COMPARE(row(screen.get(), tea_, "countDifference"), QStringLiteral("+3"));
    typeInto(teaField, QStringLiteral("6"));
    QTest::keyClick(teaField, Qt::Key_Return);
    QTRY_COMPARE(row(screen.get(), tea_, "countDifference"), QStringLiteral("+2"));
    QCOMPARE(row(screen.get(), tea_, "countDifferenceValue"), QStringLiteral("₦40.00"));
    QCOMPARE(row(screen.get(), milk_, "countDifference"), QStringLiteral("−7"));
    QCOMPARE(row(screen.get(), milk_, "countDifferenceValue"), QStringLiteral("₦-350.00"));
    QCOMPARE(text(screen.get(), "countProgress"), QStringLiteral("2 of 2 counted"));
    QCOMPARE(text(screen.get(), "countVariance"), QStringLiteral("Variance −5 · ₦-310.00"));

    // A figure that is not a count is refused in the backend's words.
    typeInto(teaField, QStringLiteral("-1"));
    QTest::keyClick(teaField, Qt::Key_Return);
    QTRY_COMPARE(in<ErrorBanner>(screen.get(), "errorBanner")->message(),
                 QStringLiteral("Counted quantity must be 0 or more."));

    // A sale after Milk was counted, before posting: it stays sold.
    sell(*till_, milk_, 1);

    // Left and come back: the open count is resumed from the list.
    const QString countId = screen->count()->id;
    screen.reset();
    screen = open(state);
    QWidget* listed = nullptr;
    QTRY_VERIFY((listed = countRowOf(screen.get(), countId)));
    QCOMPARE(wholeText(in<QLabel>(listed, "countRowStatus")), QStringLiteral("Open"));
    click(listed, "openCountButton");
    QTRY_VERIFY(screen->count() && screen->count()->id == countId);
    QCOMPARE(row(screen.get(), tea_, "countDifference"), QStringLiteral("+2"));

    DialogAnswers answers;
    answers.confirmNext(true);
    click(screen.get(), "postCountButton");
    QTRY_VERIFY(!screen->count()->isOpen());
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Post this count?"));
    QCOMPARE(answers.questions().at(0).confirmLabel, QStringLiteral("Post count"));
    // Milk: 10 when counted, 3 counted, then one sold: 2. Tea: 6 as counted. Soap untouched.
    QCOMPARE(stored(*till_, milk_)["stockQty"].get<double>(), 2.0);
    QCOMPARE(stored(*till_, tea_)["stockQty"].get<double>(), 6.0);
    QCOMPARE(stored(*till_, soap_)["stockQty"].get<double>(), 3.0);
    QCOMPARE(text(screen.get(), "countTitle"), QStringLiteral("Posted count — Drinks"));
    QVERIFY(!in<QPushButton>(screen.get(), "postCountButton")->isVisible());
    QCOMPARE(row(screen.get(), milk_, "countedText"), QStringLiteral("3"));  // shown, not typed
    QTRY_COMPARE(wholeText(in<QLabel>(countRowOf(screen.get(), countId), "countRowStatus")),
                 QStringLiteral("Posted"));
    const auto history =
        till_->server().get("/api/products/" + milk_ + "/stock-movements", till_->ownerToken());
    QCOMPARE(history.json["movements"][0]["kind"], "COUNT");
    QCOMPARE(history.json["movements"][0]["quantity"].get<double>(), -7.0);
  }

  // Declining the question posts nothing.
  void aDeclinedPostLeavesTheCountOpen() {
    Scanner scanner;
    std::unique_ptr<StockCountScreen> screen = open(till_->signIn(QStringLiteral("SUPERVISOR")));
    click(screen.get(), "startCountButton");  // all tracked products
    QTRY_VERIFY(screen->count().has_value());
    QCOMPARE(text(screen.get(), "countTitle"), QStringLiteral("Counting — All tracked products"));
    scanner.scan(screen.get(), QStringLiteral("44445555"));
    QTRY_COMPARE(screen->count()->countedLines, 1);
    DialogAnswers answers;
    answers.confirmNext(false);
    click(screen.get(), "postCountButton");
    QTRY_COMPARE(answers.questions().size(), 1);
    QTest::qWait(50);
    QVERIFY(screen->count()->isOpen());
    QCOMPARE(stored(*till_, soap_)["stockQty"].get<double>(), 3.0);
  }
};

QTEST_MAIN(StockCountTest)
#include "stock_count_test.moc"
