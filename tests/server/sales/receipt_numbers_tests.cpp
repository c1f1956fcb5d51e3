#include "sales_fixture.h"

#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

class ReceiptNumbers : public SalesFixture {
 protected:
  Reply sell(const std::string& item, const std::string& key = {}, double tendered = 1000) {
    const json cart = {
        {"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", tendered}};
    if (key.empty()) return server.post("/api/sales", cart, owner);
    return server.sendWithHeaders("POST", "/api/sales",
                                  {{"Authorization", "Bearer " + owner}, {"Idempotency-Key", key}},
                                  cart.dump());
  }
  std::string numberOf(const Reply& sale) {
    EXPECT_EQ(sale.status, 201) << sale.body;
    EXPECT_EQ(sale.json["sale"]["receiptNumber"], sale.json["receipt"]["receiptNumber"]);
    return sale.json["receipt"].value("receiptNumber", std::string("none"));
  }
  std::vector<std::string> listedNumbers() {
    const Reply list = server.get("/api/sales", owner);
    EXPECT_EQ(list.status, 200) << list.body;
    std::vector<std::string> numbers;
    for (const json& sale : list.json["sales"]) numbers.push_back(sale["receiptNumber"]);
    return numbers;
  }
  Reply giveBack(const json& sale) {
    return server.post("/api/sales/" + sale["id"].get<std::string>() + "/returns",
                       {{"items", {{{"saleLineId", sale["items"][0]["id"]}, {"quantity", 1}}}},
                        {"reason", "Damaged"}},
                       owner);
  }
};

TEST_F(ReceiptNumbers, RunInOrderSurviveARestartAndAreNeverGivenTwice) {
  const std::string item = product("Item", 100.0);
  EXPECT_EQ(numberOf(sell(item)), "INV-000001");
  // A refused sale takes no number; a repeat of a stored one answers the number it was given.
  EXPECT_EQ(sell(item, {}, 1).status, 400);
  const Reply keyed = sell(item, "cart-1");
  EXPECT_EQ(numberOf(keyed), "INV-000002");
  EXPECT_EQ(numberOf(sell(item, "cart-1")), "INV-000002");

  server.kill9();
  server.restart();
  const Reply third = sell(item);
  EXPECT_EQ(numberOf(third), "INV-000003");

  // Returns are numbered apart, and their receipts name the sale's number too.
  const Reply returned = giveBack(third.json["sale"]);
  ASSERT_EQ(returned.status, 201) << returned.body;
  EXPECT_EQ(returned.json["return"]["receiptNumber"], "RET-000001");
  EXPECT_EQ(returned.json["receipt"]["receiptNumber"], "RET-000001");
  EXPECT_EQ(returned.json["receipt"]["saleReceiptNumber"], "INV-000003");
  const Reply history =
      server.get("/api/sales/" + third.json["sale"]["id"].get<std::string>() + "/returns", owner);
  EXPECT_EQ(history.json["returns"][0]["receiptNumber"], "RET-000001");

  // A voided sale keeps its number; the next sale does not take it.
  ASSERT_EQ(server
                .post("/api/sales/" + keyed.json["sale"]["id"].get<std::string>() + "/void",
                      json{{"reason", "Rung up twice"}}, owner)
                .status,
            200);
  EXPECT_EQ(numberOf(sell(item)), "INV-000004");

  const std::vector<std::string> listed = listedNumbers();
  EXPECT_EQ(listed,
            (std::vector<std::string>{"INV-000004", "INV-000003", "INV-000002", "INV-000001"}));
}

TEST_F(ReceiptNumbers, AReprintIsTheSaleAsItWasPrinted) {
  const std::string item = product("Item", 100.0);
  const Reply sold = sell(item);
  ASSERT_EQ(sold.status, 201) << sold.body;
  const std::string path = "/api/sales/" + sold.json["sale"]["id"].get<std::string>() + "/receipt";
  const Reply again = server.get(path, owner);
  ASSERT_EQ(again.status, 200) << again.body;
  json expected = sold.json["receipt"];
  expected.erase("cashierDailyTotal");  // a figure of the moment of the sale
  EXPECT_EQ(again.json["receipt"], expected);
  EXPECT_EQ(again.json["receipt"]["taxRate"], 7.5);
  EXPECT_EQ(server.get("/api/sales/nope/receipt", owner).status, 404);
  EXPECT_EQ(server.get(path, server.signIn("FRONT_DESK").token).status, 403);
}

// An install that stored sales and returns before they were numbered numbers them in the order
// they were made, and goes on from there.
TEST_F(ReceiptNumbers, SalesStoredBeforeNumberingAreNumberedInOrder) {
  const std::string item = product("Item", 100.0);
  std::vector<json> sales;
  for (int i = 0; i < 3; ++i) sales.push_back(sell(item).json["sale"]);
  ASSERT_EQ(giveBack(sales[0]).status, 201);
  {
    DbPeek db(server.dbPath());
    if (!server.onPostgres()) {
      db.exec("DROP INDEX sales_receipt_no");
      db.exec("DROP INDEX sale_returns_receipt_no");
    }
    for (const char* column :
         {"sales DROP COLUMN receipt_no", "sale_returns DROP COLUMN receipt_no",
          "printers DROP COLUMN paper_columns", "printers DROP COLUMN drawer_for_card_transfer",
          "cloud_sales DROP COLUMN receipt_no", "cloud_sale_returns DROP COLUMN receipt_no"})
      db.exec(std::string("ALTER TABLE ") + column);
    db.exec("DROP TABLE receipt_counters");
    db.exec("DELETE FROM schema_migrations WHERE version = 16");
  }
  ASSERT_NO_FATAL_FAILURE(upgradeAndSignIn());
  const std::vector<std::string> listed = listedNumbers();
  EXPECT_EQ(listed, (std::vector<std::string>{"INV-000003", "INV-000002", "INV-000001"}));
  EXPECT_EQ(numberOf(sell(item)), "INV-000004");
  const Reply returned = giveBack(sales[1]);
  ASSERT_EQ(returned.status, 201) << returned.body;
  EXPECT_EQ(returned.json["return"]["receiptNumber"], "RET-000002");
}

}  // namespace
