#include "sales_fixture.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

class HeldSales : public SalesFixture {
 protected:
  json hold(const json& body, const std::string& token) {
    const Reply reply = server.post("/api/held-sales", body, token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["heldSale"];
  }
  json held() { return server.get("/api/held-sales", owner).json["heldSales"]; }
  Reply sellWithKey(const json& body, const std::string& key) const {
    return server.sendWithHeaders("POST", "/api/sales",
                                  {{"Authorization", "Bearer " + owner}, {"Idempotency-Key", key}},
                                  body.dump());
  }
};

TEST_F(HeldSales, ListShowsEachHoldNewestFirstWithTodaysEstimate) {
  const std::string bread = product("Bread", 1250.0);
  const std::string jam = product("Jam", 499.99);
  const std::string doomed = product("Doomed", 50.0);
  const std::string cashier = server.signIn("FRONT_DESK").token;

  hold({{"items", {line(bread, 3), line(jam, 1)}},
        {"discountAmount", 500},
        {"consumptionCharge", 100.0},
        {"paymentMethod", "CASH"}},
       owner);
  const json second = hold({{"items", {line(jam, 2), line(doomed, 1)}},
                            {"discountAmount", 0},
                            {"consumptionCharge", 0},
                            {"paymentMethod", "TRANSFER"},
                            {"transferBank", "My Credit Union"},
                            {"label", "  Table 4  "}},
                           cashier);
  ASSERT_EQ(server.del("/api/products/" + doomed, owner).status, 200);
  // Prices are today's: a price change after the hold shows in the estimate.
  server.put("/api/products/" + jam, {{"sellingPrice", 500.0}}, owner);

  const json list = held();
  ASSERT_EQ(list.size(), 2u);
  const json& newest = list[0];
  EXPECT_EQ(newest["id"], second["id"]);
  EXPECT_EQ(newest["label"], "Table 4");
  EXPECT_EQ(newest["createdByName"], "FRONT_DESK 1");
  EXPECT_EQ(newest["paymentMethod"], "TRANSFER");
  EXPECT_EQ(newest["transferBank"], "My Credit Union");
  EXPECT_EQ(newest["items"], json::parse(R"([
    {"productId": ")" + jam + R"(", "quantity": 2, "available": true},
    {"productId": ")" + doomed + R"(", "quantity": 1, "available": false}])"));
  EXPECT_EQ(newest["estimatedTotal"], 1075.0);  // 2 x 500 + 7.5 % VAT; the deleted line is out
  EXPECT_TRUE(newest["createdAt"].is_string());

  const json& oldest = list[1];
  EXPECT_TRUE(oldest["label"].is_null());
  EXPECT_EQ(oldest["discountAmount"], 500.0);
  EXPECT_EQ(oldest["consumptionCharge"], 100.0);
  EXPECT_TRUE(oldest["transferBank"].is_null());
  EXPECT_EQ(oldest["estimatedTotal"], 4131.25);  // 3 x 1250 + 500 - 500, VAT 281.25, + 100
}

TEST_F(HeldSales, TheSaleThatNamesAHoldClosesItAndAGoneHoldDoesNotBlock) {
  const std::string item = product("Item", 10.0, 10);
  const json first = hold({{"items", {line(item, 2)}}, {"paymentMethod", "CARD"}}, owner);
  const json other = hold({{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}}, owner);

  const Reply sold = server.post(
      "/api/sales",
      {{"items", {line(item, 2)}}, {"paymentMethod", "CARD"}, {"heldSaleId", first["id"]}}, owner);
  ASSERT_EQ(sold.status, 201) << sold.body;
  const json remaining = held();
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0]["id"], other["id"]);
  EXPECT_EQ(stockOf(item), 8.0);  // holding reserves nothing; the sale took 2

  // The same held sale named again (it is gone) does not refuse the customer.
  const Reply again = server.post(
      "/api/sales",
      {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}, {"heldSaleId", first["id"]}}, owner);
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(held().size(), 1u);

  // A refused sale leaves its held sale in place.
  const Reply refused = server.post("/api/sales",
                                    {{"items", {line(item, 1)}},
                                     {"paymentMethod", "CASH"},
                                     {"amountTendered", 1},
                                     {"heldSaleId", other["id"]}},
                                    owner);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(held().size(), 1u);
}

// The estimate is what the sale would come to now: the rule or the typed discount, whichever
// takes more off, as at the charge.
TEST_F(HeldSales, TheEstimateTakesTheSpendThresholdRuleAsTheSaleWould) {
  const std::string radio = product("Radio", 11900.0);
  ASSERT_EQ(server
                .post("/api/discounts",
                      {{"name", "Ten off"},
                       {"minAmount", 10000},
                       {"discountType", "PERCENT"},
                       {"discountValue", 10}},
                      owner)
                .status,
            201);
  hold({{"items", {line(radio, 1)}}, {"discountAmount", 2000}, {"paymentMethod", "CASH"}}, owner);
  hold({{"items", {line(radio, 1)}}, {"discountAmount", 500}, {"paymentMethod", "CASH"}}, owner);
  hold({{"items", {line(radio, 1)}}, {"paymentMethod", "CASH"}}, owner);
  const json list = held();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["estimatedTotal"], 11513.25);  // 11,900 - 1,190, VAT 803.25
  EXPECT_EQ(list[1]["estimatedTotal"], 11513.25);  // the typed 500 takes less off
  EXPECT_EQ(list[1]["discountAmount"], 500.0);     // and is kept for the resume
  EXPECT_EQ(list[2]["estimatedTotal"], 10642.5);   // the typed 2,000 takes more

  const Reply sold = server.post("/api/sales",
                                 {{"items", {line(radio, 1)}},
                                  {"discountAmount", 500},
                                  {"paymentMethod", "CASH"},
                                  {"amountTendered", 11513.25},
                                  {"heldSaleId", list[1]["id"]}},
                                 owner);
  ASSERT_EQ(sold.status, 201) << sold.body;
  EXPECT_EQ(sold.json["sale"]["total"], 11513.25);
  EXPECT_EQ(sold.json["appliedDiscountRule"], "Ten off");
}

// A resumed cart held again replaces its held sale, so the one key it carries is charged once.
TEST_F(HeldSales, HoldingAResumedCartAgainReplacesItsHeldSale) {
  const std::string item = product("Item", 10.0);
  const std::string other = product("Other", 20.0);
  const json first = hold({{"items", {line(item, 1)}},
                           {"paymentMethod", "CASH"},
                           {"label", "Mama Tobi"},
                           {"idempotencyKey", "cart-key-1"}},
                          owner);
  const json later = hold({{"items", {line(other, 1)}}, {"paymentMethod", "CARD"}}, owner);

  // Resumed, grown and held again without a note.
  const Reply again = server.post("/api/held-sales",
                                  {{"items", {line(item, 3), line(other, 1)}},
                                   {"discountAmount", 5},
                                   {"paymentMethod", "CARD"},
                                   {"idempotencyKey", "cart-key-1"},
                                   {"heldSaleId", first["id"]}},
                                  owner);
  ASSERT_EQ(again.status, 200) << again.body;
  json list = held();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], first["id"]);  // held most lately
  EXPECT_EQ(list[0]["label"], "Mama Tobi");
  EXPECT_EQ(list[0]["idempotencyKey"], "cart-key-1");
  EXPECT_EQ(list[0]["items"].size(), 2u);
  EXPECT_EQ(list[0]["items"][0]["quantity"], 3);
  EXPECT_EQ(list[0]["discountAmount"], 5.0);
  EXPECT_EQ(list[0]["paymentMethod"], "CARD");
  EXPECT_EQ(list[1]["id"], later["id"]);

  // The cart's key alone finds the held sale too (a cart that lost its held sale's id).
  const Reply byKey = server.post("/api/held-sales",
                                  {{"items", {line(item, 2)}},
                                   {"paymentMethod", "CASH"},
                                   {"label", "Table 2"},
                                   {"idempotencyKey", "cart-key-1"}},
                                  owner);
  ASSERT_EQ(byKey.status, 200) << byKey.body;
  list = held();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], first["id"]);
  EXPECT_EQ(list[0]["label"], "Table 2");

  // Charged under its key, it closes; nothing else is left holding that key.
  const Reply sold = sellWithKey(
      {{"items", {line(item, 2)}}, {"paymentMethod", "CARD"}, {"heldSaleId", first["id"]}},
      "cart-key-1");
  ASSERT_EQ(sold.status, 201) << sold.body;
  list = held();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], later["id"]);

  // A cart whose key already made a sale is held under a new one, so it can still be charged.
  const json late = hold({{"items", {line(item, 1)}},
                          {"paymentMethod", "CARD"},
                          {"idempotencyKey", "cart-key-1"},
                          {"heldSaleId", first["id"]}},
                         owner);
  ASSERT_TRUE(late["idempotencyKey"].is_string());
  EXPECT_NE(late["idempotencyKey"], "cart-key-1");
  const Reply charged = sellWithKey(
      {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}, {"heldSaleId", late["id"]}},
      late["idempotencyKey"].get<std::string>());
  EXPECT_EQ(charged.status, 201) << charged.body;

  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM held_sale_lines WHERE held_sale_id = '" +
                     first["id"].get<std::string>() + "'"),
            0);
}

TEST_F(HeldSales, DiscardRemovesAHoldAndBadHoldsAreRefused) {
  const std::string item = product("Item", 10.0);
  const json kept = hold({{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}}, owner);
  const std::string path = "/api/held-sales/" + kept["id"].get<std::string>();
  EXPECT_EQ(server.del(path, owner).status, 200);
  EXPECT_EQ(server.del(path, owner).status, 404);
  EXPECT_TRUE(held().empty());

  EXPECT_EQ(server.post("/api/held-sales", {{"items", json::array()}}, owner).status, 400);
  EXPECT_EQ(
      server.post("/api/held-sales", {{"items", {line(item, 1)}}, {"discountAmount", -5}}, owner)
          .status,
      400);
  EXPECT_EQ(
      server.post("/api/held-sales", {{"items", {line(item, 1)}}, {"paymentMethod", "IOU"}}, owner)
          .status,
      400);

  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM held_sales"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'SALE_HELD'"), 1);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'HELD_SALE_DISCARDED'"), 1);
}

}  // namespace
