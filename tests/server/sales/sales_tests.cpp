#include "sales_fixture.h"

#include <libpq-fe.h>

#include <chrono>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

class Sales : public SalesFixture {};

TEST_F(Sales, WorkedExampleIsPricedByTheServerWithAFullReceipt) {
  DbPeek(server.dbPath())
      .exec(
          "UPDATE settings SET company_phone = '0801', return_policy = 'No returns', "
          "currency_symbol = '$'");
  const std::string bread = product("Bread", 1250.0, 10);
  const std::string jam = product("Jam", 499.99, 10);

  const json body = {{"items", {line(bread, 3), line(jam, 1)}},
                     {"discountAmount", 500.0},
                     {"consumptionCharge", 100.0},
                     {"paymentMethod", "CASH"},
                     {"amountTendered", 5000.0}};
  const Reply reply = server.post("/api/sales", body, owner);
  ASSERT_EQ(reply.status, 201) << reply.body;

  const json& receipt = reply.json["receipt"];
  EXPECT_EQ(receipt["subtotal"], 4249.99);
  EXPECT_EQ(receipt["discountAmount"], 500.0);
  EXPECT_EQ(receipt["taxAmount"], 281.25);
  EXPECT_EQ(receipt["consumptionCharge"], 100.0);
  EXPECT_EQ(receipt["total"], 4131.24);
  EXPECT_EQ(receipt["amountTendered"], 5000.0);
  EXPECT_EQ(receipt["changeDue"], 868.76);
  EXPECT_TRUE(reply.json["appliedDiscountRule"].is_null());
  EXPECT_TRUE(receipt["appliedDiscountRule"].is_null());

  EXPECT_EQ(receipt["tenantName"], "Test Shop");
  EXPECT_EQ(receipt["businessName"], "Test Shop");
  EXPECT_EQ(receipt["companyPhone"], "0801");
  EXPECT_TRUE(receipt["companyEmail"].is_null());
  EXPECT_TRUE(receipt["companyWebsite"].is_null());
  EXPECT_EQ(receipt["returnPolicy"], "No returns");
  EXPECT_EQ(receipt["currencySymbol"], "$");
  EXPECT_EQ(receipt["deviceId"], "test-terminal");
  EXPECT_EQ(receipt["paymentMethod"], "CASH");
  EXPECT_TRUE(receipt["transferBank"].is_null());
  EXPECT_EQ(receipt["cashierName"], "Owner");
  EXPECT_EQ(receipt["cashierDailyTotal"], 4131.24);
  EXPECT_TRUE(receipt["createdAt"].is_string());
  EXPECT_EQ(receipt["items"], json::parse(R"([
    {"name": "Bread", "quantity": 3, "unitPrice": 1250.0, "lineTotal": 3750.0},
    {"name": "Jam", "quantity": 1, "unitPrice": 499.99, "lineTotal": 499.99}])"));

  const json& sale = reply.json["sale"];
  EXPECT_EQ(sale["status"], "COMPLETED");
  EXPECT_EQ(sale["total"], 4131.24);
  EXPECT_EQ(sale["cashier"]["name"], "Owner");
  EXPECT_EQ(sale["createdAt"], receipt["createdAt"]);

  EXPECT_EQ(stockOf(bread), 7.0);
  EXPECT_EQ(stockOf(jam), 9.0);

  // The line keeps the price of the moment; a later price change does not touch the sale.
  server.put("/api/products/" + bread, {{"sellingPrice", 9.0}}, owner);
  const json listed = server.get("/api/sales", owner).json["sales"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["items"][0]["unitPrice"], 1250.0);
  EXPECT_EQ(listed[0]["items"][0]["lineTotal"], 3750.0);

  // A second sale of the same cashier adds to their day.
  const Reply card = server.post(
      "/api/sales",
      {{"items", {line(jam, 2)}}, {"paymentMethod", "TRANSFER"}, {"transferBank", "GTBank"}},
      owner);
  ASSERT_EQ(card.status, 201) << card.body;
  EXPECT_EQ(card.json["receipt"]["cashierDailyTotal"], 5206.22);
  EXPECT_EQ(card.json["receipt"]["transferBank"], "GTBank");
  EXPECT_TRUE(card.json["receipt"]["changeDue"].is_null());

  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'SALE_CREATED'"), 2);
}

TEST_F(Sales, TheBestRuleWinsUnlessTheCashierTypesALargerDiscount) {
  const std::string item = product("Item", 1000.0);
  const auto rule = [&](const std::string& name, double min, const char* type, double value,
                        bool active = true) {
    ASSERT_EQ(server
                  .post("/api/discounts",
                        {{"name", name},
                         {"minAmount", min},
                         {"discountType", type},
                         {"discountValue", value},
                         {"active", active}},
                        owner)
                  .status,
              201);
  };
  rule("Five percent", 1000, "PERCENT", 5);  // 4000 -> 200
  rule("Flat 300", 3000, "FLAT", 300);       // 4000 -> 300
  rule("Dormant", 0, "FLAT", 900, false);
  rule("Big spender", 10000, "PERCENT", 50);  // not reached

  // Every role that sells reads the active rules, in the order a sale weighs them.
  const Reply active = server.get("/api/discounts/active", server.signIn("FRONT_DESK").token);
  ASSERT_EQ(active.status, 200) << active.body;
  std::vector<std::string> names;
  for (const auto& r : active.json["rules"]) names.push_back(r["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Five percent", "Flat 300", "Big spender"}));
  EXPECT_EQ(active.json["rules"][1]["discountType"], "FLAT");
  EXPECT_EQ(active.json["rules"][1]["minAmount"], 3000.0);
  EXPECT_EQ(server.get("/api/discounts/active", server.signIn("DATA_ENTRY").token).status, 403);

  const std::string cheap = product("Cheap", 10.0);
  const auto sell = [&](const std::string& id, int quantity, double discount) {
    const Reply reply = server.post("/api/sales",
                                    {{"items", {line(id, quantity)}},
                                     {"discountAmount", discount},
                                     {"consumptionCharge", 0},
                                     {"paymentMethod", "CARD"}},
                                    owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json;
  };

  const json best = sell(item, 4, 0);
  EXPECT_EQ(best["appliedDiscountRule"], "Flat 300");
  EXPECT_EQ(best["receipt"]["appliedDiscountRule"], "Flat 300");
  EXPECT_EQ(best["receipt"]["discountAmount"], 300.0);
  EXPECT_EQ(best["receipt"]["taxAmount"], 277.5);  // (4000 - 300) x 7.5 %
  EXPECT_EQ(best["receipt"]["total"], 3977.5);

  const json onlyPercent = sell(item, 2, 0);
  EXPECT_EQ(onlyPercent["appliedDiscountRule"], "Five percent");
  EXPECT_EQ(onlyPercent["receipt"]["discountAmount"], 100.0);

  // A cashier's discount that takes less off than the rule gives way to it; a larger one wins.
  const json smaller = sell(item, 4, 50);
  EXPECT_EQ(smaller["appliedDiscountRule"], "Flat 300");
  EXPECT_EQ(smaller["receipt"]["discountAmount"], 300.0);
  EXPECT_EQ(smaller["sale"]["discountAmount"], 300.0);
  const json cashiers = sell(item, 4, 350);
  EXPECT_TRUE(cashiers["appliedDiscountRule"].is_null());
  EXPECT_EQ(cashiers["receipt"]["discountAmount"], 350.0);

  // A cashier's discount above the subtotal takes it to zero, never below.
  const json capped = sell(item, 1, 5000);
  EXPECT_EQ(capped["receipt"]["discountAmount"], 1000.0);
  EXPECT_EQ(capped["receipt"]["total"], 0.0);

  const json atMinimum = sell(item, 1, 0);
  EXPECT_EQ(atMinimum["appliedDiscountRule"], "Five percent");  // 1000 reaches the 1000 minimum
  const json below = sell(cheap, 1, 0);
  EXPECT_TRUE(below["appliedDiscountRule"].is_null());
  EXPECT_EQ(below["receipt"]["discountAmount"], 0.0);
}

// 1,007.00 at 7.5 %: VAT is 1,007.00 x 0.075, 75.52 in binary floating point, so the total the
// till shows, 1,082.52, is what the server takes as exact cash and stores.
TEST_F(Sales, ExactCashForTheTotalTheTillShowsIsAccepted) {
  const std::string item = product("Item", 1007.0);
  const Reply reply = server.post(
      "/api/sales",
      {{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 1082.52}}, owner);
  ASSERT_EQ(reply.status, 201) << reply.body;
  EXPECT_EQ(reply.json["receipt"]["taxAmount"], 75.52);
  EXPECT_EQ(reply.json["receipt"]["total"], 1082.52);
  EXPECT_EQ(reply.json["receipt"]["changeDue"], 0.0);
}

TEST_F(Sales, RefusedSalesStoreNothing) {
  const std::string item = product("Item", 1000.0, 5);
  const std::string pill = product("Pill", 10.0, 5, {{"prescriptionOnly", true}});
  struct Case {
    json body;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 1074.99}},
       400,
       "Amount tendered is less than the total due."},
      {{{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}},
       400,
       "Amount tendered is less than the total due."},
      {{{"items", {line(pill, 1)}}, {"paymentMethod", "CARD"}, {"prescriptionRef", "  "}},
       400,
       "This sale includes a prescription-only item \u2014 enter a prescription/doctor reference."},
      {{{"items", json::array()}, {"paymentMethod", "CARD"}},
       400,
       "Add at least one item to the cart."},
      {{{"items", {line(item, 0)}}, {"paymentMethod", "CARD"}},
       400,
       "Quantity must be a whole number from 1 to 100000."},
      {{{"items", {{{"productId", item}, {"quantity", 1.5}}}}, {"paymentMethod", "CARD"}},
       400,
       "Quantity must be a whole number from 1 to 100000."},
      {{{"items", {line(item, 100001)}}, {"paymentMethod", "CARD"}},
       400,
       "Quantity must be a whole number from 1 to 100000."},
      {{{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}, {"discountAmount", -1}},
       400,
       "Discount can't be negative."},
      {{{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}, {"consumptionCharge", -1}},
       400,
       "Consumption charge can't be negative."},
      {{{"items", {line(item, 1)}}, {"paymentMethod", "CHEQUE"}},
       400,
       "Payment method must be one of CASH, CARD, TRANSFER, SPLIT."},
      {{{"items", {line(item, 1), line("gone", 1)}}, {"paymentMethod", "CARD"}},
       404,
       "A product in this sale no longer exists."},
  };
  for (const auto& c : cases) {
    const Reply reply = server.post("/api/sales", c.body, owner);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.error(), c.message) << c.body.dump();
  }
  EXPECT_EQ(stockOf(item), 5.0);
  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM sales"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM sale_lines"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'SALE_CREATED'"), 0);

  // Exactly the total is enough; a prescription reference is stored trimmed.
  const Reply exact = server.post(
      "/api/sales",
      {{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 1075.0}}, owner);
  EXPECT_EQ(exact.status, 201) << exact.body;
  EXPECT_EQ(exact.json["receipt"]["changeDue"], 0.0);
  const Reply rx = server.post(
      "/api/sales",
      {{"items", {line(pill, 1)}}, {"paymentMethod", "CARD"}, {"prescriptionRef", " Dr. K "}},
      owner);
  EXPECT_EQ(rx.status, 201) << rx.body;
  EXPECT_EQ(rx.json["sale"]["prescriptionRef"], "Dr. K");
}

TEST_F(Sales, StockGoesDownAndComesBackOnVoidOnce) {
  const std::string tracked = product("Tracked", 10.0, 2);
  const std::string untracked = product("Service", 5.0, 0, {{"unlimitedStock", true}});
  const Reply sold = server.post(
      "/api/sales", {{"items", {line(tracked, 3), line(untracked, 4)}}, {"paymentMethod", "CARD"}},
      owner);
  ASSERT_EQ(sold.status, 201) << sold.body;
  EXPECT_EQ(stockOf(tracked), -1.0);  // oversold goods were at the counter
  EXPECT_EQ(stockOf(untracked), 0.0);
  // Tracking switched after the sale: the void gives back what the sale took, nothing else.
  ASSERT_EQ(server.put("/api/products/" + tracked, {{"unlimitedStock", true}}, owner).status, 200);
  ASSERT_EQ(server.put("/api/products/" + untracked, {{"unlimitedStock", false}}, owner).status,
            200);

  const std::string voidPath = "/api/sales/" + sold.json["sale"]["id"].get<std::string>() + "/void";
  // A void says why; without a reason nothing changes.
  for (const json& body : {json::object(), json{{"reason", "   "}}, json{{"reason", nullptr}}}) {
    const Reply refused = server.post(voidPath, body, owner);
    EXPECT_EQ(refused.status, 400) << body.dump();
    EXPECT_EQ(refused.error(), "Say why this sale is voided.");
  }
  EXPECT_EQ(server.post(voidPath, json{{"reason", 12}}, owner).status, 400);
  EXPECT_EQ(stockOf(tracked), -1.0);
  const Reply voided = server.post(voidPath, json{{"reason", "  Rung up twice "}}, owner);
  ASSERT_EQ(voided.status, 200) << voided.body;
  EXPECT_EQ(voided.json["sale"]["status"], "VOIDED");
  EXPECT_EQ(voided.json["sale"]["voidReason"], "Rung up twice");
  EXPECT_EQ(server.get("/api/sales", owner).json["sales"][0]["voidReason"], "Rung up twice");
  EXPECT_EQ(DbPeek(server.dbPath())
                .count("SELECT COUNT(*) FROM activity_log WHERE action = 'SALE_VOIDED' AND "
                       "metadata LIKE '%, reason: Rung up twice'"),
            1);
  EXPECT_EQ(stockOf(tracked), 2.0);
  EXPECT_EQ(stockOf(untracked), 0.0);

  const Reply again = server.post(voidPath, json{{"reason", "Rung up twice"}}, owner);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), "This sale is already voided.");
  EXPECT_EQ(stockOf(tracked), 2.0);
  EXPECT_EQ(
      server.post("/api/sales/no-such-sale/void", json{{"reason", "Rung up twice"}}, owner).status,
      404);

  const json report = server.get("/api/sales/z-report", owner).json;
  EXPECT_EQ(report["transactionCount"], 0);
  EXPECT_EQ(report["voidCount"], 1);
  EXPECT_EQ(report["grossTotal"], 0.0);
  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'SALE_VOIDED'"), 1);
}

TEST_F(Sales, CashierDayTotalCountsTodaysCompletedSalesAndSurvivesAMigration) {
  const std::string item = product("Item", 100.0);  // 107.50 with tax
  const auto sell = [&] {
    const Reply reply =
        server.post("/api/sales", {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}}, owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return std::pair(reply.json["sale"]["id"].get<std::string>(),
                     reply.json["receipt"]["cashierDailyTotal"].get<double>());
  };
  const auto [first, afterFirst] = sell();
  const auto [second, afterSecond] = sell();
  EXPECT_EQ(afterFirst, 107.5);
  EXPECT_EQ(afterSecond, 215.0);
  // Ids are time-ordered: a later sale sorts after an earlier one.
  EXPECT_LT(first, second);
  EXPECT_EQ(first[14], '7');

  ASSERT_EQ(
      server.post("/api/sales/" + first + "/void", json{{"reason", "Rung up twice"}}, owner).status,
      200);
  DbPeek(server.dbPath())
      .exec("UPDATE sales SET local_day = '2000-01-01' WHERE id = '" + second + "'");
  EXPECT_EQ(sell().second, 107.5);

  // A database from before the running totals gets them from its stored sales.
  {
    DbPeek db(server.dbPath());
    for (const char* trigger : {"insert", "update", "delete"}) {
      db.exec(std::string("DROP TRIGGER sales_day_total_") + trigger +
              (server.onPostgres() ? " ON sales" : ""));
    }
    if (server.onPostgres()) db.exec("DROP FUNCTION sales_day_total_change()");
    db.exec("DROP TABLE cashier_day_totals");
    db.exec("DELETE FROM schema_migrations WHERE version = 7");
  }
  ASSERT_NO_FATAL_FAILURE(upgradeAndSignIn());
  EXPECT_EQ(sell().second, 215.0);
}

// A cashier cannot take the stock below zero, not even with the last unit sold on another till
// meanwhile; a supervisor may, since the goods are at the counter.
TEST_F(Sales, OnlyManagersSellBeyondTheStock) {
  const std::string last = product("Last one", 10.0, 1);
  const std::string service = product("Service", 5.0, 0, {{"unlimitedStock", true}});
  const std::string frontDesk = server.signIn("FRONT_DESK").token;
  const auto sale = [&](const json& items) {
    return json{{"items", items}, {"paymentMethod", "CARD"}};
  };

  // Two lines of one product count together.
  const Reply twice = server.post("/api/sales", sale({line(last, 1), line(last, 1)}), frontDesk);
  EXPECT_EQ(twice.status, 409) << twice.body;
  EXPECT_EQ(twice.json["error"],
            "Out of stock: \"Last one\" has 1 in stock and this sale needs 2. Only a supervisor "
            "or an admin can sell beyond the stock.");
  EXPECT_EQ(stockOf(last), 1.0);

  // Exactly the stock, and an unlimited product, sell.
  ASSERT_EQ(server.post("/api/sales", sale({line(last, 1), line(service, 3)}), frontDesk).status,
            201);
  EXPECT_EQ(stockOf(last), 0.0);
  const Reply gone = server.post("/api/sales", sale(json::array({line(last, 1)})), frontDesk);
  EXPECT_EQ(gone.status, 409) << gone.body;
  EXPECT_NE(gone.json["error"].get<std::string>().find("none in stock"), std::string::npos);

  const std::string supervisor = server.signIn("SUPERVISOR").token;
  ASSERT_EQ(server.post("/api/sales", sale(json::array({line(last, 2)})), supervisor).status, 201);
  EXPECT_EQ(stockOf(last), -2.0);
  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM sales"), 2);
}

TEST_F(Sales, RolesReachOnlyTheirSaleRoutes) {
  const std::string item = product("Item", 10.0);
  const json cardSale = {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}};
  const std::string frontDesk = server.signIn("FRONT_DESK").token;
  const std::string dataEntry = server.signIn("DATA_ENTRY").token;
  const std::string supervisor = server.signIn("SUPERVISOR").token;

  const Reply sold = server.post("/api/sales", cardSale, frontDesk);
  EXPECT_EQ(sold.status, 201);
  EXPECT_EQ(sold.json["sale"]["cashier"]["name"], "FRONT_DESK 1");
  EXPECT_EQ(server.post("/api/sales", cardSale, dataEntry).status, 403);
  EXPECT_EQ(server.get("/api/sales", frontDesk).status, 403);
  EXPECT_EQ(server.get("/api/sales/z-report", frontDesk).status, 403);
  const std::string voidPath = "/api/sales/" + sold.json["sale"]["id"].get<std::string>() + "/void";
  EXPECT_EQ(server.post(voidPath, json{{"reason", "Rung up twice"}}, frontDesk).status, 403);
  EXPECT_EQ(server.get("/api/sales", supervisor).status, 200);
  EXPECT_EQ(server.post(voidPath, json{{"reason", "Rung up twice"}}, supervisor).status, 200);
  EXPECT_EQ(server.get("/api/held-sales", dataEntry).status, 403);
  EXPECT_EQ(server.get("/api/held-sales", frontDesk).status, 200);
  EXPECT_EQ(server.post("/api/sales", cardSale).status, 401);
}

Reply postSale(const orvanta::test::TestServer& server, const json& body, const std::string& token,
               const std::string& key) {
  return server.sendWithHeaders("POST", "/api/sales",
                                {{"Authorization", "Bearer " + token}, {"Idempotency-Key", key}},
                                body.dump());
}

std::size_t saleCount(orvanta::test::TestServer& server, const std::string& token) {
  return server.get("/api/sales", token).json["sales"].size();
}

// A repeated Charge after a lost answer: the first sale's answer again, and nothing stored twice.
TEST_F(Sales, ARepeatedKeyAnswersTheFirstSaleAndStoresNothing) {
  const std::string item = product("Item", 100.0, 10);
  const json cart = {{"items", {line(item, 2)}},
                     {"paymentMethod", "CASH"},
                     {"amountTendered", 500},
                     {"discountAmount", 0}};
  const Reply first = postSale(server, cart, owner, "cart-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const Reply again = postSale(server, cart, owner, "cart-1");
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json, first.json);
  EXPECT_EQ(saleCount(server, owner), 1u);
  EXPECT_EQ(stockOf(item), 8.0);

  json changed = cart;
  changed["items"] = {line(item, 3)};
  const Reply conflicting = postSale(server, changed, owner, "cart-1");
  EXPECT_EQ(conflicting.status, 409);
  EXPECT_EQ(conflicting.error(), "This sale was already recorded with different details.");
  EXPECT_EQ(saleCount(server, owner), 1u);

  // A new key, or none, is a new sale.
  EXPECT_EQ(postSale(server, cart, owner, "cart-2").status, 201);
  EXPECT_EQ(server.post("/api/sales", cart, owner).status, 201);
  EXPECT_EQ(server.post("/api/sales", cart, owner).status, 201);
  EXPECT_EQ(saleCount(server, owner), 4u);
  EXPECT_EQ(stockOf(item), 2.0);
}

TEST_F(Sales, TwoConcurrentPostsWithOneKeyStoreOneSale) {
  const std::string item = product("Item", 100.0, 10);
  const json cart = {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}};
  for (int round = 0; round < 5; ++round) {
    const std::string key = "concurrent-" + std::to_string(round);
    Reply a;
    Reply b;
    std::thread other([&] { b = postSale(server, cart, owner, key); });
    a = postSale(server, cart, owner, key);
    other.join();
    ASSERT_EQ(a.status, 201) << a.body;
    ASSERT_EQ(b.status, 201) << b.body;
    EXPECT_EQ(a.json["sale"]["id"], b.json["sale"]["id"]);
  }
  EXPECT_EQ(saleCount(server, owner), 5u);
  EXPECT_EQ(stockOf(item), 5.0);
}

TEST_F(Sales, ARepeatAfterTheServerWasKilledAnswersTheStoredSale) {
  const std::string item = product("Item", 100.0, 10);
  const json cart = {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}};
  const Reply first = postSale(server, cart, owner, "before-the-crash");
  ASSERT_EQ(first.status, 201) << first.body;
  server.kill9();
  server.restart();
  const Reply again = postSale(server, cart, owner, "before-the-crash");
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json, first.json);
  EXPECT_EQ(saleCount(server, owner), 1u);
  EXPECT_EQ(stockOf(item), 9.0);
}

// Eight tills ringing up the same product at once: every sale lands and every unit is taken off
// the stock, none lost to another sale's update.
TEST_F(Sales, EightTillsSellingOneProductAtOnceLoseNoStock) {
  const std::string item = product("Busy item", 100.0, 100);
  const json cart = {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}};
  constexpr int kTills = 8;
  constexpr int kSalesEach = 10;
  std::vector<std::thread> tills;
  std::vector<int> refused(kTills, 0);
  for (int t = 0; t < kTills; ++t) {
    tills.emplace_back([&, t] {
      for (int n = 0; n < kSalesEach; ++n) {
        const std::string key = "till-" + std::to_string(t) + "-" + std::to_string(n);
        if (postSale(server, cart, owner, key).status != 201) ++refused[t];
      }
    });
  }
  for (auto& till : tills) till.join();
  for (int t = 0; t < kTills; ++t) EXPECT_EQ(refused[t], 0) << "till " << t;
  EXPECT_EQ(stockOf(item), 100.0 - kTills * kSalesEach);
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sales"), kTills * kSalesEach);
}

// Another program that holds a product's row and then waits for the writers' lock deadlocks with
// a sale that holds that lock and waits for the row. PostgreSQL breaks the deadlock by failing the
// sale's transaction; the server runs it again, and the sale goes through once the other program
// has finished.
TEST_F(Sales, ASaleCaughtInADeadlockIsRunAgain) {
  if (!server.onPostgres()) GTEST_SKIP() << "SQLite has one writer at a time: no deadlocks";
  const std::string item = product("Contested", 100.0, 10);
  PGconn* other = PQconnectdb(server.dbPath().c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
  const auto run = [&](const std::string& sql) {
    PGresult* result = PQexec(other, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string error =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(result);
    std::string value =
        status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    EXPECT_EQ(error, "") << sql;
    return value;
  };
  // This side looks for deadlocks much later than the server's, so the server's is the one broken.
  run("SET deadlock_timeout = '5min'");
  run("BEGIN");
  run("SELECT id FROM products WHERE id = '" + item + "' FOR UPDATE");

  Reply sold;
  std::thread till([&] {
    sold =
        server.post("/api/sales", {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}}, owner);
  });
  // The sale holds the writers' lock and waits for the row.
  std::string writersLock;
  for (int i = 0; i < 600 && writersLock.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (run("SELECT COUNT(*) FROM pg_locks WHERE NOT granted") == "0") continue;
    writersLock =
        run("SELECT (classid::bigint << 32) | objid::bigint FROM pg_locks WHERE locktype = "
            "'advisory' AND granted");
  }
  EXPECT_NE(writersLock, "") << "the sale never waited for the row";
  if (!writersLock.empty()) run("SELECT pg_advisory_xact_lock(" + writersLock + ")");
  run("COMMIT");
  PQfinish(other);
  till.join();

  EXPECT_EQ(sold.status, 201) << sold.body;
  EXPECT_EQ(stockOf(item), 9.0);
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sales"), 1);
  // The server's standard error is read by another thread: give the line time to arrive.
  for (int i = 0; i < 100 && server.errorOutput().find("run again") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(server.errorOutput().find("deadlock detected"), std::string::npos)
      << server.errorOutput();
}

// The server runs at a fixed moment (ORVANTA_NOW); one sale is then moved to the evening before
// in the database, so that the list and the z-report are seen across midnight.
class SalesAcrossMidnight : public SalesFixture {
 protected:
  SalesAcrossMidnight() : SalesFixture({{"ORVANTA_NOW", "2025-03-07T00:30:00"}}) {}
};

TEST_F(SalesAcrossMidnight, ListFiltersByInclusiveLocalDaysAndZReportCoversToday) {
  const std::string item = product("Item", 100.0);
  const auto sell = [&](const char* method) {
    const Reply reply =
        server.post("/api/sales", {{"items", {line(item, 1)}}, {"paymentMethod", method}}, owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["sale"]["id"].get<std::string>();
  };
  const std::string yesterday = sell("CARD");
  const std::string early = sell("TRANSFER");
  const std::string later = sell("CARD");
  DbPeek db(server.dbPath());
  db.exec(
      "UPDATE sales SET local_day = '2025-03-06', created_ms = created_ms - 3600000, "
      "created_at = '2025-03-06T23:30:00.000' WHERE id = '" +
      yesterday + "'");
  db.exec("UPDATE sales SET created_ms = created_ms + 1000 WHERE id = '" + later + "'");

  const auto ids = [&](const std::string& query) {
    std::vector<std::string> out;
    const Reply reply = server.get("/api/sales" + query, owner);
    EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
    for (const auto& sale : reply.json["sales"]) {
      out.push_back(sale["id"]);
    }
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids(""), (Ids{later, early, yesterday}));
  EXPECT_EQ(ids("?from=2025-03-06&to=2025-03-06"), (Ids{yesterday}));
  EXPECT_EQ(ids("?from=2025-03-07"), (Ids{later, early}));
  EXPECT_EQ(ids("?to=2025-03-06"), (Ids{yesterday}));
  EXPECT_EQ(ids("?from=2025-03-06&to=2025-03-07"), (Ids{later, early, yesterday}));
  EXPECT_EQ(ids("?from=2025-03-08"), Ids{});

  for (const std::string bad : {"?from=2025-3-7", "?to=07/03/2025", "?from=2025-02-30"}) {
    const Reply reply = server.get("/api/sales" + bad, owner);
    EXPECT_EQ(reply.status, 400) << bad;
    EXPECT_EQ(reply.error(), "Dates must be in YYYY-MM-DD form.");
  }

  const json report = server.get("/api/sales/z-report", owner).json;
  EXPECT_EQ(report["transactionCount"], 2);
  EXPECT_EQ(report["grossTotal"], 215.0);
  EXPECT_EQ(report["totals"]["CARD"], 107.5);
  EXPECT_EQ(report["totals"]["TRANSFER"], 107.5);
  EXPECT_EQ(report["totals"]["CASH"], 0.0);
  EXPECT_EQ(report["voidCount"], 0);
  EXPECT_EQ(report["date"], "2025-03-07");

  // Past midnight, yesterday's figures are still there to be taken.
  const Reply earlier = server.get("/api/sales/z-report?date=2025-03-06", owner);
  ASSERT_EQ(earlier.status, 200) << earlier.body;
  EXPECT_EQ(earlier.json["date"], "2025-03-06");
  EXPECT_EQ(earlier.json["transactionCount"], 1);
  EXPECT_EQ(earlier.json["grossTotal"], 107.5);
  EXPECT_EQ(earlier.json["totals"]["CARD"], 107.5);
  EXPECT_EQ(earlier.json["totals"]["TRANSFER"], 0.0);
  EXPECT_EQ(server.get("/api/sales/z-report?date=2025-03-07", owner).json, report);
  EXPECT_EQ(server.get("/api/sales/z-report?date=2025-03-05", owner).json["grossTotal"], 0.0);
  for (const std::string bad :
       {"2025-3-6", "06/03/2025", "2025-02-30", "2025-03-06%27%20OR%201=1"}) {
    const Reply refused = server.get("/api/sales/z-report?date=" + bad, owner);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(refused.error(), "Dates must be in YYYY-MM-DD form.");
  }
}

}  // namespace
