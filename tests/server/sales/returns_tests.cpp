#include "sales_fixture.h"

#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

class Returns : public SalesFixture {
 protected:
  // A card sale of the given lines; answers the stored sale (its items carry their ids).
  json sell(const std::vector<std::pair<std::string, int>>& lines, double discount = 0,
            double charge = 0, json payment = {{"paymentMethod", "CARD"}}) {
    json items = json::array();
    for (const auto& [id, quantity] : lines) items.push_back(line(id, quantity));
    json body = {{"items", items}, {"discountAmount", discount}, {"consumptionCharge", charge}};
    body.update(payment);
    const Reply reply = server.post("/api/sales", body, owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["sale"];
  }

  Reply giveBack(const json& sale, std::vector<int> quantities, json extra = json::object(),
                 const std::string& token = {}) {
    json items = json::array();
    for (std::size_t i = 0; i < quantities.size(); ++i) {
      if (quantities[i] > 0) {
        items.push_back({{"saleLineId", sale["items"][i]["id"]}, {"quantity", quantities[i]}});
      }
    }
    json body = {{"items", items}, {"reason", "Damaged"}};
    body.update(extra);
    return server.post("/api/sales/" + sale["id"].get<std::string>() + "/returns", body,
                       token.empty() ? owner : token);
  }

  long long returnsStored() {
    return DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sale_returns");
  }
};

TEST_F(Returns, TheRefundsOfAFullyReturnedSaleAddUpToItsTotal) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, int>> lines;  // unit price, quantity
    double discount;
    double charge;
    std::vector<std::vector<int>> steps;  // units returned per line, one entry per return
  };
  const std::vector<Case> cases = {
      {"worked example, line by line",
       {{1250.00, 3}, {499.99, 1}},
       500,
       100,
       {{1, 0}, {0, 1}, {2, 0}}},
      {"thirds of a price with VAT", {{10.00, 3}, {3.33, 7}}, 1.11, 0, {{1, 2}, {1, 2}, {1, 3}}},
      {"all at once", {{0.07, 3}, {19.99, 1}}, 0.05, 0.5, {{3, 1}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, int>> lines;
    for (const auto& [price, quantity] : c.lines) {
      lines.emplace_back(product("P" + std::to_string(n++), price, 100), quantity);
    }
    const json sale = sell(lines, c.discount, c.charge);
    double refunded = 0;
    double tax = 0;
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      const bool last = step + 1 == c.steps.size();
      const Reply reply = giveBack(sale, c.steps[step]);
      ASSERT_EQ(reply.status, 201) << reply.body;
      const json& ret = reply.json["return"];
      EXPECT_EQ(ret["closesSale"], last);
      EXPECT_EQ(ret["consumptionCharge"], last ? c.charge : 0.0);
      double lineSum = 0;
      for (const auto& l : ret["lines"]) lineSum += l["refundAmount"].get<double>();
      EXPECT_NEAR(ret["refundTotal"].get<double>(),
                  lineSum + ret["consumptionCharge"].get<double>(), 1e-9);
      EXPECT_EQ(reply.json["receipt"]["total"], ret["refundTotal"]);
      refunded += ret["refundTotal"].get<double>();
      tax += ret["taxAmount"].get<double>();
    }
    EXPECT_NEAR(refunded, sale["total"].get<double>(), 1e-9);
    EXPECT_NEAR(tax, sale["taxAmount"].get<double>(), 1e-9);
    // Stock is back where it started.
    for (const auto& [id, quantity] : lines) EXPECT_EQ(stockOf(id), 100.0);
    // The listed sale is marked and knows what came back.
    const Reply listed = server.get("/api/sales", owner);
    const json& first = listed.json["sales"][0];
    EXPECT_EQ(first["id"], sale["id"]);
    EXPECT_EQ(first["hasReturns"], true);
    EXPECT_EQ(first["refundedTotal"], sale["total"]);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(first["items"][i]["returnedQuantity"], c.lines[i].second);
    }
    const Reply history =
        server.get("/api/sales/" + sale["id"].get<std::string>() + "/returns", owner);
    ASSERT_EQ(history.status, 200);
    EXPECT_EQ(history.json["returns"].size(), c.steps.size());
    EXPECT_EQ(history.json["returns"].back()["closesSale"], true);
  }
}

TEST_F(Returns, AReturnRefundsItsShareRestocksAndShowsInTheZReport) {
  DbPeek(server.dbPath()).exec("UPDATE settings SET return_policy = '7 days'");
  const std::string bread = product("Bread", 1250.0, 10);
  const std::string service = product("Service", 100.0, 0, {{"unlimitedStock", true}});
  // Subtotal 3,850, discount 500, VAT 251.25, charge 100: total 3,701.25, goods 3,601.25.
  const json sale = sell({{bread, 3}, {service, 1}}, 500, 100,
                         {{"paymentMethod", "CASH"}, {"amountTendered", 5000}});
  ASSERT_EQ(sale["total"], 3701.25);
  EXPECT_EQ(sale["hasReturns"], false);
  EXPECT_EQ(sale["items"][0]["returnedQuantity"], 0);

  // One loaf: a third of bread's share, 3,507.71 / 3. The refund goes back the sale's way.
  const Reply one = giveBack(sale, {1, 0}, {{"reason", "  Stale  "}});
  ASSERT_EQ(one.status, 201) << one.body;
  const json& ret = one.json["return"];
  EXPECT_EQ(ret["saleId"], sale["id"]);
  EXPECT_EQ(ret["refundMethod"], "CASH");
  EXPECT_EQ(ret["reason"], "Stale");
  EXPECT_EQ(ret["createdByName"], "Owner");
  EXPECT_EQ(ret["terminalId"], "test-terminal");
  EXPECT_TRUE(ret["shiftId"].is_null());
  EXPECT_EQ(ret["lines"],
            json::parse(R"([{"saleLineId": ")" + sale["items"][0]["id"].get<std::string>() +
                        R"(", "name": "Bread", "quantity": 1, "unitPrice": 1250.0,
                                     "refundAmount": 1169.24}])"));
  EXPECT_EQ(ret["refundTotal"], 1169.24);
  EXPECT_EQ(ret["taxAmount"], 81.57);  // the sale's 251.25 x 1,169.24 / 3,601.25
  const json& receipt = one.json["receipt"];
  EXPECT_EQ(receipt["kind"], "REFUND");
  EXPECT_EQ(receipt["saleCreatedAt"], sale["createdAt"]);
  EXPECT_EQ(receipt["createdAt"], ret["createdAt"]);
  EXPECT_EQ(receipt["items"][0]["lineTotal"], 1169.24);
  EXPECT_EQ(receipt["subtotal"], 1087.67);
  EXPECT_EQ(receipt["discountAmount"], 0.0);
  EXPECT_EQ(receipt["taxAmount"], 81.57);
  EXPECT_EQ(receipt["taxRate"], 7.5);
  EXPECT_EQ(receipt["paymentMethod"], "CASH");
  EXPECT_EQ(receipt["returnPolicy"], "7 days");
  EXPECT_EQ(receipt["businessName"], "Test Shop");
  EXPECT_EQ(receipt["cashierName"], "Owner");
  EXPECT_EQ(stockOf(bread), 8.0);

  // The service was never in stock: nothing goes back. A supervisor may refund to a card.
  const Reply two =
      giveBack(sale, {0, 1}, {{"refundMethod", "CARD"}}, server.signIn("SUPERVISOR").token);
  ASSERT_EQ(two.status, 201) << two.body;
  EXPECT_EQ(two.json["return"]["refundTotal"], 93.54);
  EXPECT_EQ(two.json["return"]["refundMethod"], "CARD");
  EXPECT_EQ(stockOf(service), 0.0);

  const json z = server.get("/api/sales/z-report", owner).json;
  EXPECT_EQ(z["grossTotal"], 3701.25);
  EXPECT_EQ(z["refundCount"], 2);
  EXPECT_EQ(z["refundTotal"], 1262.78);
  EXPECT_EQ(z["refundTotals"], json({{"CASH", 1169.24}, {"CARD", 93.54}, {"TRANSFER", 0.0}}));
  EXPECT_EQ(z["netTotal"], 2438.47);
  EXPECT_EQ(DbPeek(server.dbPath())
                .count("SELECT COUNT(*) FROM activity_log WHERE action = 'SALE_RETURNED'"),
            2);

  const Reply voiding = server.post("/api/sales/" + sale["id"].get<std::string>() + "/void",
                                    json{{"reason", "Rung up twice"}}, owner);
  EXPECT_EQ(voiding.status, 409);
  EXPECT_EQ(voiding.error(), "This sale has returns; it can't be voided.");

  // A split sale's refund goes back in cash unless another way is chosen.
  const json split = sell(
      {{bread, 1}}, 0, 0,
      {{"paymentMethod", "SPLIT"},
       {"payments",
        {{{"method", "CARD"}, {"amount", 1000}}, {{"method", "TRANSFER"}, {"amount", 343.75}}}}});
  const Reply splitBack = giveBack(split, {1});
  ASSERT_EQ(splitBack.status, 201) << splitBack.body;
  EXPECT_EQ(splitBack.json["return"]["refundMethod"], "CASH");
  EXPECT_EQ(splitBack.json["return"]["refundTotal"], 1343.75);
}

// A return posted with the till's key, the way the return dialog sends it.
Reply postReturn(const orvanta::test::TestServer& server, const json& sale, const json& body,
                 const std::string& token, const std::string& key) {
  return server.sendWithHeaders("POST", "/api/sales/" + sale["id"].get<std::string>() + "/returns",
                                {{"Authorization", "Bearer " + token},
                                 {"x-terminal-id", "test-terminal"},
                                 {"Idempotency-Key", key}},
                                body.dump());
}

// A repeated Confirm after a lost answer refunds once; the key with other details is refused.
TEST_F(Returns, ARepeatedKeyAnswersTheFirstReturnAndRefundsOnce) {
  const std::string bread = product("Bread", 100.0, 10);
  const json sale = sell({{bread, 3}});
  const json body = {{"items", {{{"saleLineId", sale["items"][0]["id"]}, {"quantity", 1}}}},
                     {"reason", "Stale"},
                     {"refundMethod", "CASH"}};
  const Reply first = postReturn(server, sale, body, owner, "return-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const Reply again = postReturn(server, sale, body, owner, "return-1");
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json, first.json);
  EXPECT_EQ(returnsStored(), 1);
  EXPECT_EQ(stockOf(bread), 8.0);
  json z = server.get("/api/sales/z-report", owner).json;
  EXPECT_EQ(z["refundCount"], 1);
  EXPECT_EQ(z["refundTotal"], first.json["return"]["refundTotal"]);

  // Other details under the same key: refused, whatever differs, and nothing stored.
  const json otherSale = sell({{bread, 1}});
  struct Case {
    const char* name;
    json sale;
    json body;
  };
  json moreUnits = body;
  moreUnits["items"][0]["quantity"] = 2;
  json otherMethod = body;
  otherMethod["refundMethod"] = "CARD";
  json otherReason = body;
  otherReason["reason"] = "Mouldy";
  const json otherSaleBody = {
      {"items", {{{"saleLineId", otherSale["items"][0]["id"]}, {"quantity", 1}}}},
      {"reason", "Stale"},
      {"refundMethod", "CASH"}};
  const std::vector<Case> cases = {{"more units", sale, moreUnits},
                                   {"another refund method", sale, otherMethod},
                                   {"another reason", sale, otherReason},
                                   {"another sale", otherSale, otherSaleBody}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply conflicting = postReturn(server, c.sale, c.body, owner, "return-1");
    EXPECT_EQ(conflicting.status, 409) << conflicting.body;
    EXPECT_EQ(conflicting.error(), "This return was already recorded with different details.");
  }
  EXPECT_EQ(returnsStored(), 1);
  EXPECT_EQ(stockOf(bread), 7.0);  // the other sale's loaf is gone

  // A new key, or none, is a new return.
  EXPECT_EQ(postReturn(server, sale, body, owner, "return-2").status, 201);
  EXPECT_EQ(giveBack(sale, {1}, {{"refundMethod", "CASH"}}).status, 201);
  EXPECT_EQ(returnsStored(), 3);
  EXPECT_EQ(stockOf(bread), 9.0);
  z = server.get("/api/sales/z-report", owner).json;
  EXPECT_EQ(z["refundCount"], 3);
}

TEST_F(Returns, RefusalsAndRolesStoreNothing) {
  const std::string item = product("Item", 100.0, 10);
  const json sale = sell({{item, 3}});
  const json other = sell({{item, 1}});
  const std::string path = "/api/sales/" + sale["id"].get<std::string>() + "/returns";
  const std::string lineId = sale["items"][0]["id"];
  const auto body = [&](json quantity, json reason = "Damaged") {
    return json{{"items", {{{"saleLineId", lineId}, {"quantity", quantity}}}}, {"reason", reason}};
  };
  ASSERT_EQ(giveBack(sale, {1}).status, 201);
  const long long stored = returnsStored();

  struct Case {
    json body;
    int status;
    const char* error;
  };
  json noReason = body(1);
  noReason.erase("reason");
  json twice = body(1);
  twice["items"].push_back({{"saleLineId", lineId}, {"quantity", 1}});
  const std::vector<Case> cases = {
      {body(3), 409, "Only 2 of this item can still be returned."},
      {body(0), 400, "Quantity must be a whole number of at least 1."},
      {body(1.5), 400, "Quantity must be a whole number of at least 1."},
      {body("2"), 400, "Quantity must be a whole number of at least 1."},
      {body(1, "   "), 400, "Enter a reason for the return."},
      {body(1, nullptr), 400, "Enter a reason for the return."},
      {noReason, 400, "Enter a reason for the return."},
      {{{"items", json::array()}, {"reason", "x"}}, 400, "Choose at least one item to return."},
      {{{"reason", "x"}}, 400, "Choose at least one item to return."},
      {{{"items", {"line"}}, {"reason", "x"}}, 400, "Each item must be an object."},
      {twice, 400, "Each item of the sale can be listed once."},
      {{{"items", {{{"saleLineId", other["items"][0]["id"]}, {"quantity", 1}}}}, {"reason", "x"}},
       400,
       "That item is not part of this sale."},
      {[&] {
         json b = body(1);
         b["refundMethod"] = "SPLIT";
         return b;
       }(),
       400, "Refund method must be one of CASH, CARD, TRANSFER."},
  };
  for (const auto& c : cases) {
    const Reply reply = server.post(path, c.body, owner);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(server.post("/api/sales/no-such-sale/returns", body(1), owner).error(),
            "Sale not found.");

  // Roles: managers only.
  EXPECT_EQ(server.post(path, body(1), server.signIn("FRONT_DESK").token).status, 403);
  EXPECT_EQ(server.post(path, body(1), server.signIn("DATA_ENTRY").token).status, 403);
  EXPECT_EQ(server.get(path, server.signIn("FRONT_DESK").token).status, 403);
  EXPECT_EQ(returnsStored(), stored);
  EXPECT_EQ(stockOf(item), 7.0);

  // What is left can go back, and then nothing more.
  ASSERT_EQ(server.post(path, body(2), server.signIn("ADMIN").token).status, 201);
  const Reply done = server.post(path, body(1), owner);
  EXPECT_EQ(done.status, 409);
  EXPECT_EQ(done.error(), "This item has already been returned in full.");

  // A voided sale takes no returns.
  const std::string otherId = other["id"];
  ASSERT_EQ(server.post("/api/sales/" + otherId + "/void", json{{"reason", "Rung up twice"}}, owner)
                .status,
            200);
  const Reply voided = giveBack(other, {1});
  EXPECT_EQ(voided.status, 409);
  EXPECT_EQ(voided.error(), "This sale is voided; it can't take returns.");
}

}  // namespace
