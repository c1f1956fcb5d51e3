// The vendors, discounts and low-stock screens against the real server.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>
#include <memory>

#include "screens/catalogue/discounts_screen.h"
#include "screens/catalogue/low_stock_screen.h"
#include "screens/catalogue/vendors_screen.h"
#include "support/dialog_answers.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/app_badge.h"
#include "widgets/error_banner.h"

using nlohmann::json;
using namespace test_support;

namespace {

json list(TillFixture& till, const std::string& path, const char* key) {
  return till.server().get(path, till.ownerToken()).json[key];
}

QWidget* rowNamed(const QList<QWidget*>& rows, const QString& name) {
  for (QWidget* row : rows)
    if (test_support::wholeText(row->findChild<QLabel*>(QStringLiteral("rowName"))) == name)
      return row;
  return nullptr;
}

// A cash sale of one product through the API: the discount the server applied and its rule.
struct Priced {
  double discount;
  json rule;
};
Priced sell(TillFixture& till, const std::string& productId) {
  const auto reply = till.server().post("/api/sales",
                                        {{"items", {{{"productId", productId}, {"quantity", 1}}}},
                                         {"paymentMethod", "CASH"},
                                         {"amountTendered", 100000.0}},
                                        till.ownerToken());
  if (reply.status != 201 && reply.status != 200)
    qFatal("sale refused: %d %s", reply.status, reply.body.c_str());
  return {reply.json["sale"]["discountAmount"].get<double>(), reply.json["appliedDiscountRule"]};
}

}  // namespace

class CatalogueAdminTest : public QObject {
  Q_OBJECT

 private slots:
  void vendorsNeedANameAndSendEmptyFieldsAsNull() {
    TillFixture till;
    VendorsScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_VERIFY(child(&screen, "noVendors")->isVisible());
    QCOMPARE(text(&screen, "noVendors"), QStringLiteral("No vendors added yet."));
    QVERIFY(!child(&screen, "vendorForm")->isVisible());

    click(&screen, "addVendorButton");
    QVERIFY(child(&screen, "vendorForm")->isVisible());
    typeInto(field(&screen, "vendorNameField"), QStringLiteral("   "));
    typeInto(field(&screen, "phoneField"), QStringLiteral("0803"));
    click(&screen, "saveVendorButton");
    QCOMPARE(child<ErrorBanner>(&screen, "errorBanner")->message(),
             QStringLiteral("Vendor name is required."));
    QTest::qWait(100);
    QCOMPARE(list(till, "/api/vendors", "vendors").size(), 0u);

    // A new draft starts empty.
    click(&screen, "addVendorButton");
    QCOMPARE(field(&screen, "phoneField")->text(), QString());
    QVERIFY(!child(&screen, "errorBanner")->isVisible());
    typeInto(field(&screen, "vendorNameField"), QStringLiteral("  Acme Supplies "));
    click(&screen, "saveVendorButton");
    QTRY_VERIFY(!screen.draft().has_value());
    QTRY_COMPARE(screen.vendorRows().size(), 1);
    const json stored = list(till, "/api/vendors", "vendors").at(0);
    QCOMPARE(stored["name"], json("Acme Supplies"));
    for (const char* key : {"contactName", "phone", "email", "address"})
      QVERIFY2(stored[key].is_null(), key);
    QWidget* row = screen.vendorRows().at(0);
    QCOMPARE(text(row, "rowName"), QStringLiteral("Acme Supplies"));
    QVERIFY(!has(row, "rowContact") && !has(row, "rowReach") && !has(row, "rowAddress"));

    // Every line the vendor has.
    click(&screen, "addVendorButton");
    typeInto(field(&screen, "vendorNameField"), QStringLiteral("Bolu Foods"));
    typeInto(field(&screen, "contactField"), QStringLiteral("Bolu"));
    typeInto(field(&screen, "emailField"), QStringLiteral("sales@bolu.example"));
    typeInto(field(&screen, "addressField"), QStringLiteral("12 Market Rd"));
    click(&screen, "saveVendorButton");
    QTRY_COMPARE(screen.vendorRows().size(), 2);
    row = rowNamed(screen.vendorRows(), QStringLiteral("Bolu Foods"));
    QVERIFY(row);
    QCOMPARE(text(row, "rowContact"), QStringLiteral("Bolu"));
    QCOMPARE(text(row, "rowReach"), QStringLiteral("sales@bolu.example"));
    QCOMPARE(text(row, "rowAddress"), QStringLiteral("12 Market Rd"));

    till.server().post("/api/vendors",
                       {{"name", "Chi Ltd"}, {"phone", "0803"}, {"email", "c@x.io"}},
                       till.ownerToken());
    click(&screen, "addVendorButton");
    typeInto(field(&screen, "vendorNameField"), QStringLiteral("Dee"));
    click(&screen, "saveVendorButton");
    QTRY_COMPARE(screen.vendorRows().size(), 4);  // the list is reloaded whole
    QCOMPARE(text(rowNamed(screen.vendorRows(), QStringLiteral("Chi Ltd")), "rowReach"),
             QStringLiteral("0803 · c@x.io"));
  }

  void removingAVendorAsksFirstAndUnlinksItsProducts() {
    TillFixture till;
    const auto vendor =
        till.server().post("/api/vendors", {{"name", "Acme"}}, till.ownerToken()).json["vendor"];
    till.server().post("/api/products",
                       {{"name", "Nails"}, {"sellingPrice", 5.0}, {"vendorId", vendor["id"]}},
                       till.ownerToken());
    VendorsScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.vendorRows().size(), 1);

    DialogAnswers answers;
    answers.confirmNext(false);
    click(screen.vendorRows().at(0), "removeButton");
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Remove vendor?"));
    QCOMPARE(answers.questions().at(0).text,
             QStringLiteral("Remove \"Acme\"? Products linked to it will become unassigned."));
    QCOMPARE(answers.questions().at(0).confirmLabel, QStringLiteral("Remove"));
    QTest::qWait(100);
    QCOMPARE(list(till, "/api/vendors", "vendors").size(), 1u);

    answers.confirmNext(true);
    click(screen.vendorRows().at(0), "removeButton");
    QTRY_COMPARE(screen.vendorRows().size(), 0);
    QVERIFY(child(&screen, "noVendors")->isVisible());
    QVERIFY(list(till, "/api/products", "products").at(0)["vendorId"].is_null());
  }

  // Closing a screen while it asks takes the question along; the flow that asked ends without
  // touching the screen and sends nothing.
  void closingAScreenWithItsQuestionOpenSendsNothing() {
    TillFixture till;
    till.server().post("/api/vendors", {{"name", "Acme"}}, till.ownerToken());
    auto screen = std::make_unique<VendorsScreen>(till.signIn(QStringLiteral("ADMIN")));
    screen->show();
    QTRY_COMPARE(screen->vendorRows().size(), 1);

    click(screen->vendorRows().at(0), "removeButton");
    QPointer<QDialog> question;
    QTRY_VERIFY((question = screen->findChild<QDialog*>(QStringLiteral("confirmDialog"))) &&
                question->isVisible());
    screen.reset();
    QVERIFY(!question);
    QTest::qWait(200);  // the asking flow resumes from the event loop
    QCOMPARE(list(till, "/api/vendors", "vendors").size(), 1u);
  }

  void discountRulesAreCheckedInOrder() {
    TillFixture till;
    DiscountsScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_VERIFY(child(&screen, "noRules")->isVisible());
    click(&screen, "addRuleButton");
    QCOMPARE(text(&screen, "minSpendFieldLabel"), QStringLiteral("Minimum spend (₦)"));
    QCOMPARE(text(&screen, "discountValueFieldLabel"), QStringLiteral("Discount (%)"));

    struct Case {
      const char* name;
      const char* minimum;
      const char* value;
      const char* message;
    };
    const Case cases[] = {
        {"", "", "", "Give this rule a name, e.g. \"Bulk buyer discount\"."},
        {"  ", "100", "5", "Give this rule a name, e.g. \"Bulk buyer discount\"."},
        {"Bulk", "", "", "Enter a valid minimum spend amount."},
        {"Bulk", "-1", "5", "Enter a valid minimum spend amount."},
        {"Bulk", "lots", "5", "Enter a valid minimum spend amount."},
        {"Bulk", "0", "", "Enter a valid discount value."},
        {"Bulk", "0", "0", "Enter a valid discount value."},
        {"Bulk", "100", "-5", "Enter a valid discount value."},
    };
    auto* banner = child<ErrorBanner>(&screen, "errorBanner");
    for (const Case& c : cases) {
      typeInto(field(&screen, "ruleNameField"), QString::fromUtf8(c.name));
      typeInto(field(&screen, "minSpendField"), QString::fromUtf8(c.minimum));
      typeInto(field(&screen, "discountValueField"), QString::fromUtf8(c.value));
      click(&screen, "saveRuleButton");
      QCOMPARE(banner->message(), QString::fromUtf8(c.message));
    }
    QTest::qWait(100);
    QCOMPARE(list(till, "/api/discounts", "rules").size(), 0u);

    // A minimum of 0 and a percentage above 100 are accepted; the type relabels the value.
    typeInto(field(&screen, "ruleNameField"), QStringLiteral("Everyone"));
    typeInto(field(&screen, "minSpendField"), QStringLiteral("0"));
    typeInto(field(&screen, "discountValueField"), QStringLiteral("500"));
    auto* type = child<QComboBox>(&screen, "discountTypeCombo");
    type->setCurrentIndex(type->findText(QStringLiteral("Flat amount off")));
    QCOMPARE(text(&screen, "discountValueFieldLabel"), QStringLiteral("Discount (₦)"));
    QCOMPARE(field(&screen, "discountValueField")->text(), QStringLiteral("500"));
    click(&screen, "saveRuleButton");
    QTRY_VERIFY(!screen.draft().has_value());
    QTRY_COMPARE(screen.ruleRows().size(), 1);
    const json stored = list(till, "/api/discounts", "rules").at(0);
    QCOMPARE(stored["discountType"], json("FLAT"));
    QCOMPARE(stored["minAmount"].get<double>(), 0.0);
    QCOMPARE(stored["active"], json(true));
    QCOMPARE(text(screen.ruleRows().at(0), "rowTerms"), QStringLiteral("Spend ₦0+ → ₦500 off"));

    // A new draft starts empty and as a percentage.
    click(&screen, "addRuleButton");
    QCOMPARE(field(&screen, "discountValueField")->text(), QString());
    QCOMPARE(type->currentText(), QStringLiteral("Percent off"));
    QVERIFY(banner->message().isEmpty());
  }

  void aRuleIsCreatedDisabledEnabledAndRemovedAndSalesFollowIt() {
    TillFixture till;
    const std::string tv =
        till.server()
            .post("/api/products",
                  {{"name", "TV"}, {"sellingPrice", 25000.0}, {"unlimitedStock", true}},
                  till.ownerToken())
            .json["product"]["id"];
    till.server().post("/api/discounts",
                       {{"name", "Odd"},
                        {"minAmount", 20000.4},
                        {"discountType", "PERCENT"},
                        {"discountValue", 7.5},
                        {"active", false}},
                       till.ownerToken());
    DiscountsScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.ruleRows().size(), 1);
    QCOMPARE(text(screen.ruleRows().at(0), "rowTerms"), QStringLiteral("Spend ₦20000+ → 8% off"));
    QCOMPARE(sell(till, tv).rule, json(nullptr));

    click(&screen, "addRuleButton");
    typeInto(field(&screen, "ruleNameField"), QStringLiteral(" Bulk buyer "));
    typeInto(field(&screen, "minSpendField"), QStringLiteral("20000"));
    typeInto(field(&screen, "discountValueField"), QStringLiteral("10"));
    click(&screen, "saveRuleButton");
    QTRY_COMPARE(screen.ruleRows().size(), 2);
    QWidget* row = rowNamed(screen.ruleRows(), QStringLiteral("Bulk buyer"));
    QVERIFY(row);
    QCOMPARE(text(row, "rowTerms"), QStringLiteral("Spend ₦20000+ → 10% off"));
    QCOMPARE(child<AppBadge>(row, "rowBadge")->text(), QStringLiteral("Active"));
    QCOMPARE(child<AppBadge>(row, "rowBadge")->tone(), BadgeTone::success);
    QCOMPARE(child<QPushButton>(row, "toggleButton")->text(), QStringLiteral("Disable"));
    Priced priced = sell(till, tv);
    QCOMPARE(priced.rule, json("Bulk buyer"));
    QCOMPARE(priced.discount, 2500.0);

    click(row, "toggleButton");
    QTRY_COMPARE(
        child<AppBadge>(rowNamed(screen.ruleRows(), QStringLiteral("Bulk buyer")), "rowBadge")
            ->text(),
        QStringLiteral("Disabled"));
    row = rowNamed(screen.ruleRows(), QStringLiteral("Bulk buyer"));
    QCOMPARE(child<AppBadge>(row, "rowBadge")->tone(), BadgeTone::neutral);
    QCOMPARE(child<QPushButton>(row, "toggleButton")->text(), QStringLiteral("Enable"));
    priced = sell(till, tv);
    QCOMPARE(priced.rule, json(nullptr));
    QCOMPARE(priced.discount, 0.0);

    click(row, "toggleButton");
    QTRY_COMPARE(child<QPushButton>(rowNamed(screen.ruleRows(), QStringLiteral("Bulk buyer")),
                                    "toggleButton")
                     ->text(),
                 QStringLiteral("Disable"));
    QCOMPARE(sell(till, tv).rule, json("Bulk buyer"));

    DialogAnswers answers;
    answers.confirmNext(false);
    click(rowNamed(screen.ruleRows(), QStringLiteral("Bulk buyer")), "removeButton");
    QCOMPARE(answers.questions().at(0).title, QStringLiteral("Remove discount rule?"));
    QCOMPARE(answers.questions().at(0).text,
             QStringLiteral("Remove \"Bulk buyer\"? This won't affect past sales."));
    QTest::qWait(100);
    QCOMPARE(list(till, "/api/discounts", "rules").size(), 2u);
    answers.confirmNext(true);
    click(rowNamed(screen.ruleRows(), QStringLiteral("Bulk buyer")), "removeButton");
    QTRY_COMPARE(screen.ruleRows().size(), 1);
    QCOMPARE(list(till, "/api/discounts", "rules").size(), 1u);
    QCOMPARE(sell(till, tv).rule, json(nullptr));
  }

  void lowStockListsWhatTheServerPicks() {
    TillFixture till;
    {
      LowStockScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
      screen.show();
      QTest::qWait(200);
      QTRY_VERIFY(child(&screen, "noLowStock")->isVisible());
      QCOMPARE(text(&screen, "noLowStock"), QStringLiteral("Nothing is low on stock right now."));
    }
    const auto category =
        till.server().post("/api/categories", {{"name", "Dairy"}}, till.ownerToken());
    for (const json& body : {
             json{{"name", "Milk"},
                  {"sellingPrice", 1.0},
                  {"stockQty", 3.0},
                  {"lowStockThreshold", 5.0}},
             json{{"name", "Cheese"},
                  {"sellingPrice", 1.0},
                  {"stockQty", 2.5},
                  {"lowStockThreshold", 4.5},
                  {"barcode", "77"},
                  {"categoryId", category.json["category"]["id"]}},
             json{{"name", "Plenty"},
                  {"sellingPrice", 1.0},
                  {"stockQty", 50.0},
                  {"lowStockThreshold", 5.0}},
         })
      till.server().post("/api/products", body, till.ownerToken());
    LowStockScreen screen(till.signIn(QStringLiteral("SUPERVISOR")));
    screen.show();
    QTRY_COMPARE(screen.productRows().size(), 2);
    QVERIFY(!child(&screen, "noLowStock")->isVisible());
    QWidget* milk = rowNamed(screen.productRows(), QStringLiteral("Milk"));
    QCOMPARE(text(milk, "rowMeta"), QStringLiteral("no barcode · uncategorized"));
    QCOMPARE(text(milk, "rowThreshold"), QStringLiteral("threshold 5"));
    QCOMPARE(child<AppBadge>(milk, "rowBadge")->text(), QStringLiteral("3 left"));
    QCOMPARE(child<AppBadge>(milk, "rowBadge")->tone(), BadgeTone::warning);
    QWidget* cheese = rowNamed(screen.productRows(), QStringLiteral("Cheese"));
    QCOMPARE(text(cheese, "rowMeta"), QStringLiteral("77 · Dairy"));
    QCOMPARE(text(cheese, "rowThreshold"), QStringLiteral("threshold 5"));
    QCOMPARE(child<AppBadge>(cheese, "rowBadge")->text(), QStringLiteral("3 left"));
  }
};

QTEST_MAIN(CatalogueAdminTest)
#include "catalogue_admin_test.moc"
