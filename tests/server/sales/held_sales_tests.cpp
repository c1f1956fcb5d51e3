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
