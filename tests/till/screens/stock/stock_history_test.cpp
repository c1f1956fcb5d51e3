// A product's stock history and quick adjustments, from the products list, against the real
// server: the movements a sale and an adjustment leave, and the backend's refusals in the form.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "screens/catalogue/products_screen.h"
#include "screens/catalogue/stock_history_dialog.h"
#include "support/dialog_answers.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/error_banner.h"

using nlohmann::json;
using namespace test_support;

namespace {

QWidget* rowOf(const ProductsScreen& screen, const std::string& productId) {
  for (QWidget* row : screen.productRows())
    if (row->property("productId").toString() == QString::fromStdString(productId)) return row;
  return nullptr;
}

template <typename T>
T* in(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

QStringList texts(QWidget* row, const char* name) {
  QStringList out;
  for (QLabel* l : row->findChildren<QLabel*>(QString::fromLatin1(name))) out << wholeText(l);
  return out;
}

}  // namespace

class StockHistoryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TillFixture> till_;

  TillFixture& till() { return *till_; }

  std::string product(const std::string& name, double stock, bool unlimited = false) {
    const auto reply = till().server().post("/api/products",
                                            {{"name", name},
                                             {"sellingPrice", 100.0},
                                             {"costPrice", 60.0},
                                             {"stockQty", stock},
                                             {"unlimitedStock", unlimited}},
                                            till().ownerToken());
    if (reply.status != 201) qFatal("product refused: %s", reply.body.c_str());
    return reply.json["product"]["id"];
  }

  double stockOf(const std::string& id) {
    const auto reply = till().server().get("/api/products", till().ownerToken());
    for (const auto& p : reply.json["products"])
      if (p["id"] == id) return p["stockQty"].get<double>();
    return -1;
  }

  QDialog* adjustForm(ProductsScreen& screen) {
    QDialog* form = nullptr;
    QTest::qWaitFor([&] {
      form = screen.findChild<QDialog*>(QStringLiteral("stockAdjustDialog"));
      return form != nullptr && form->isVisible();
    });
    if (form == nullptr) qWarning("no adjustment form");
    return form;
  }

 private slots:
  void init() { till_ = std::make_unique<TillFixture>(); }
  void cleanup() { till_.reset(); }

  void onlyTrackedProductsOfferHistoryAndAdjust() {
    const std::string milk = product("Milk", 12);
    const std::string service = product("Gift wrap", 0, true);
    ProductsScreen screen(till().signIn(QStringLiteral("DATA_ENTRY")));
    screen.show();
    QTRY_VERIFY(rowOf(screen, milk) && rowOf(screen, service));
    QVERIFY(in<QPushButton>(rowOf(screen, milk), "historyButton"));
    QVERIFY(in<QPushButton>(rowOf(screen, milk), "adjustButton"));
    QVERIFY(!in<QPushButton>(rowOf(screen, service), "historyButton"));
    QVERIFY(!in<QPushButton>(rowOf(screen, service), "adjustButton"));
  }

  // A sale and an adjustment both show, newest first, with their kinds, reasons, who made them,
  // signed quantities and the stock each one left; the list's badge follows the adjustment.
  void historyShowsASaleAndAnAdjustment() {
    const std::string milk = product("Milk", 12);
    const auto sold = till().server().post(
        "/api/sales",
        {{"items", {{{"productId", milk}, {"quantity", 2}}}}, {"paymentMethod", "CARD"}},
        till().ownerToken());
    QCOMPARE(sold.status, 201);

    AppState& state = till().signIn(QStringLiteral("SUPERVISOR"));
    const QString who = state.user()->name;
    ProductsScreen screen(state);
    screen.show();
    QTRY_VERIFY(rowOf(screen, milk));
    press(in<QPushButton>(rowOf(screen, milk), "adjustButton"));
    QDialog* form = adjustForm(screen);
    QVERIFY(form);
    // Pasted with the minus sign people copy from documents.
    in<QLineEdit>(form, "adjustQuantityField")->setText(QStringLiteral("−3"));
    auto* reason = in<QComboBox>(form, "adjustReasonCombo");
    reason->setCurrentIndex(reason->findText(QStringLiteral("Damaged")));
    typeInto(in<QLineEdit>(form, "adjustNoteField"), QStringLiteral("dropped crate"));
    press(in<QPushButton>(form, "adjustSaveButton"));
    QTRY_COMPARE(stockOf(milk), 7.0);
    QTRY_COMPARE(wholeText(in<QLabel>(rowOf(screen, milk), "rowBadge")),
                 QStringLiteral("7 in stock"));

    press(in<QPushButton>(rowOf(screen, milk), "historyButton"));
    StockHistoryDialog* history = nullptr;
    QTRY_VERIFY((history = screen.findChild<StockHistoryDialog*>()) && history->history());
    QCOMPARE(text(history, "historyStock"), QStringLiteral("In stock now: 7"));
    QList<QWidget*> rows = history->findChildren<QWidget*>(QStringLiteral("movementRow"));
    QCOMPARE(rows.size(), 3);
    const auto column = [&](const char* name) {
      QStringList out;
      for (QWidget* row : rows) out << texts(row, name);
      return out;
    };
    QCOMPARE(column("movementKind"), (QStringList{"Adjustment", "Sale", "Opening"}));
    QCOMPARE(column("movementQty"), (QStringList{"−3", "−2", "+12"}));
    QCOMPARE(column("movementBalance"), (QStringList{"7", "10", "12"}));
    QCOMPARE(column("movementReason").first(), QStringLiteral("Damaged: dropped crate"));
    QCOMPARE(column("movementWho").first(), who);
    // Local time to the minute.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                .match(column("movementTime").first())
                .hasMatch());

    // Days before anything happened hold nothing.
    DialogAnswers answers;
    answers.dateNext(QDate(2021, 1, 1));
    answers.dateNext(QDate(2021, 1, 31));
    click(history, "historyFromButton");
    QTRY_COMPARE(child<QPushButton>(history, "historyFromButton")->text(),
                 QStringLiteral("From: 2021-01-01"));
    click(history, "historyToButton");
    QTRY_VERIFY(child(history, "historyEmpty")->isVisible());
    QCOMPARE(history->findChildren<QWidget*>(QStringLiteral("movementRow")).size(), 0);
    click(history, "historyClearDatesButton");
    QTRY_COMPARE(history->findChildren<QWidget*>(QStringLiteral("movementRow")).size(), 3);
  }

  // The backend's own words show in the form, which keeps what was typed; nothing is stored.
  void refusedAdjustmentsShowTheServersText_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("error");
    QTest::newRow("Other without a note") << "-1"
                                          << "Other"
                                          << "  "
                                          << "Say what happened: a note is required for Other.";
    QTest::newRow("no quantity") << ""
                                 << "Found"
                                 << ""
                                 << "Enter the quantity that went in or out.";
    QTest::newRow("zero") << "0"
                          << "Found"
                          << ""
                          << "Enter the quantity that went in or out.";
  }
  void refusedAdjustmentsShowTheServersText() {
    QFETCH(QString, quantity);
    QFETCH(QString, reason);
    QFETCH(QString, note);
    QFETCH(QString, error);
    const std::string milk = product("Milk", 12);
    ProductsScreen screen(till().signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_VERIFY(rowOf(screen, milk));
    press(in<QPushButton>(rowOf(screen, milk), "adjustButton"));
    QDialog* form = adjustForm(screen);
    QVERIFY(form);
    typeInto(in<QLineEdit>(form, "adjustQuantityField"), quantity);
    auto* combo = in<QComboBox>(form, "adjustReasonCombo");
    combo->setCurrentIndex(combo->findText(reason));
    typeInto(in<QLineEdit>(form, "adjustNoteField"), note);
    press(in<QPushButton>(form, "adjustSaveButton"));

    // The refused form is replaced by one showing the refusal, with the typed values.
    QDialog* again = nullptr;
    QTRY_VERIFY((again = screen.findChild<QDialog*>(QStringLiteral("stockAdjustDialog"))) &&
                again != form && again->isVisible());
    QCOMPARE(in<ErrorBanner>(again, "adjustError")->message(), error);
    QCOMPARE(in<QLineEdit>(again, "adjustQuantityField")->text(), quantity);
    QCOMPARE(in<QComboBox>(again, "adjustReasonCombo")->currentText(), reason);
    QCOMPARE(stockOf(milk), 12.0);
    const auto history =
        till().server().get("/api/products/" + milk + "/stock-movements", till().ownerToken());
    QCOMPARE(history.json["movements"].size(), 1u);  // the opening only
    press(in<QPushButton>(again, "adjustCancelButton"));
    QTRY_VERIFY(!again->isVisible());
  }
};

QTEST_MAIN(StockHistoryTest)
#include "stock_history_test.moc"
