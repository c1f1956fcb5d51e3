/*
 * Checks sales paid in several parts, from the posted payments through the receipt and the sales
 * list to the z-report. Each test sells one item for 1075.00 in total, so cases differ only in how
 * that sum is split. Card and transfer parts count in full, cash covers what is left, and only
 * cash can exceed its share and give change. Refused and repeated posts are checked against the
 * stored parts as well as the answers.
 */
#include "sales_fixture.h"

#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

class SplitPayments : public SalesFixture {
 protected:
  // One item of 1,000.00 at 7.5 % VAT: 1,075.00.
  void SetUp() override {
    // The fixture's SetUp has to run first: product() needs the signed-in owner, and the 1075.00
    // needs its tax rate.
    SalesFixture::SetUp();
    item = product("Item", 1000.0, 50);
  }

  // Takes any JSON as payments, even a malformed value, so the refusal tests can use it too.
  json splitSale(json payments) const {
    return {{"items", {line(item, 1)}}, {"paymentMethod", "SPLIT"}, {"payments", payments}};
  }

  Reply postWithKey(const json& body, const std::string& key) const {
    return server.sendWithHeaders("POST", "/api/sales",
                                  {{"Authorization", "Bearer " + owner}, {"Idempotency-Key", key}},
                                  body.dump());
  }

  std::string item;
};

TEST_F(SplitPayments, CashCoversTheRestAndOnlyCashGivesChange) {
  struct Case {
    const char* name;
    json payments;
    json applied;
    json tendered;  // cash parts together, null without cash
    json change;
  };
  // Applied amounts follow the order of the parts sent. In the second case the card pays 500, cash
  // has 1075 - 500 = 575 left to cover, and 1000 - 575 = 425 goes back. Without a cash part both
  // the tendered amount and the change are null, not 0.
  const std::vector<Case> cases = {
      {"cash and card, no change",
       json::array({{{"method", "CASH"}, {"amount", 75}}, {{"method", "CARD"}, {"amount", 1000}}}),
       {75.0, 1000.0},
       75.0,
       0.0},
      {"card then cash with change",
       json::array({{{"method", "CARD"}, {"amount", 500}}, {{"method", "CASH"}, {"amount", 1000}}}),
       {500.0, 575.0},
       1000.0,
       425.0},
      {"transfer and card, no cash",
       json::array({{{"method", "TRANSFER"}, {"amount", 575}, {"transferBank", " GTBank "}},
                    {{"method", "CARD"}, {"amount", 500}, {"transferBank", "ignored"}}}),
       {575.0, 500.0},
       nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure below, since the checks are the same for each case.
    SCOPED_TRACE(c.name);
    const Reply reply = server.post("/api/sales", splitSale(c.payments), owner);
    ASSERT_EQ(reply.status, 201) << reply.body;
    const json& receipt = reply.json["receipt"];
    EXPECT_EQ(receipt["total"], 1075.0);
    EXPECT_EQ(receipt["paymentMethod"], "SPLIT");
    EXPECT_EQ(receipt["amountTendered"], c.tendered);
    EXPECT_EQ(receipt["changeDue"], c.change);
    ASSERT_EQ(receipt["payments"].size(), c.payments.size());
    for (std::size_t i = 0; i < c.payments.size(); ++i) {
      EXPECT_EQ(receipt["payments"][i]["method"], c.payments[i]["method"]);
      EXPECT_EQ(receipt["payments"][i]["amount"], c.payments[i]["amount"].get<double>());
      EXPECT_EQ(receipt["payments"][i]["appliedAmount"], c.applied[i]);
    }
    // The listed sale carries the same parts.
    EXPECT_EQ(reply.json["sale"]["paymentMethod"], "SPLIT");
    EXPECT_EQ(reply.json["sale"]["payments"], receipt["payments"]);
  }
  const json listed = server.get("/api/sales", owner).json["sales"];
  ASSERT_EQ(listed.size(), 3u);
  // The newest sale comes first, so index 0 is the last case. The bank name is stored trimmed, and
  // the one sent with a card part is dropped.
  EXPECT_EQ(listed[0]["payments"][0]["transferBank"], "GTBank");
  EXPECT_TRUE(listed[0]["payments"][1]["transferBank"].is_null());

  // A plain sale lists no parts; the z-report counts each part under its method.
  ASSERT_EQ(
      server
          .post("/api/sales",
                {{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 1075}},
                owner)
          .status,
      201);
  EXPECT_EQ(server.get("/api/sales", owner).json["sales"][0]["payments"], json::array());
  const json z = server.get("/api/sales/z-report", owner).json;
  // Four sales of 1075.00 make 4300.00. Cash is 75 + 575 + 1075 = 1725: the report adds what was
  // applied, not the 1000 handed over in the second case, so the three methods together equal the
  // gross total.
  EXPECT_EQ(z["grossTotal"], 4300.0);
  EXPECT_EQ(z["transactionCount"], 4);
  EXPECT_EQ(z["totals"], json({{"CASH", 1725.0}, {"CARD", 2000.0}, {"TRANSFER", 575.0}}));
  EXPECT_EQ(stockOf(item), 46.0);
}

TEST_F(SplitPayments, BadPartsAreRefusedAndStoreNothing) {
  // The amount is JSON and not a double, so that a case can send the string "5".
  const auto part = [](const char* method, json amount) {
    return json{{"method", method}, {"amount", amount}};
  };
  struct Case {
    json body;
    const char* error;
  };
  // Removes the key altogether, so this case covers a missing payments field and not a null one.
  json noPayments = splitSale(nullptr);
  noPayments.erase("payments");
  // The cases run from the shape of the list, through each part, to the sums. Card 1000 and
  // transfer 100 pass the 1075.00 due, and adding cash does not help, as change is given from cash
  // only. Card 500 with cash 574.99 is a cent short. An object in place of the list counts as too
  // few parts.
  const std::vector<Case> cases = {
      {noPayments, "A split payment needs at least two parts."},
      {splitSale(json::array({part("CASH", 2000)})), "A split payment needs at least two parts."},
      {splitSale({{"method", "CASH"}}), "A split payment needs at least two parts."},
      {splitSale(json::array({part("CASH", 100), "CARD"})), "Each payment must be an object."},
      {splitSale(json::array({part("CHEQUE", 100), part("CASH", 2000)})),
       "Payment method must be one of CASH, CARD, TRANSFER."},
      {splitSale(json::array({json{{"amount", 100}}, part("CASH", 2000)})),
       "Payment method must be one of CASH, CARD, TRANSFER."},
      {splitSale(json::array({part("CARD", 0), part("CASH", 2000)})),
       "Each payment amount must be more than 0."},
      {splitSale(json::array({part("CARD", -5), part("CASH", 2000)})),
       "Each payment amount must be more than 0."},
      {splitSale(json::array({part("CARD", "5"), part("CASH", 2000)})),
       "Each payment amount must be more than 0."},
      {splitSale(json::array({part("CARD", 1000), part("TRANSFER", 100)})),
       "Card and transfer payments come to more than the total due."},
      {splitSale(json::array({part("CARD", 1000), part("TRANSFER", 100), part("CASH", 50)})),
       "Card and transfer payments come to more than the total due."},
      {splitSale(json::array({part("CARD", 500), part("CASH", 574.99)})),
       "The payments come to less than the total due."},
      {splitSale(json::array({part("CARD", 500), part("TRANSFER", 500)})),
       "The payments come to less than the total due."},
  };
  for (const auto& c : cases) {
    const Reply reply = server.post("/api/sales", c.body, owner);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(server.get("/api/sales", owner).json["sales"].size(), 0u);
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sale_payments"), 0);
  EXPECT_EQ(stockOf(item), 50.0);
  // Held sales keep the three single methods.
  EXPECT_EQ(server.post("/api/held-sales", splitSale(json::array()), owner).status, 400);
}

TEST_F(SplitPayments, ARepeatedKeyAnswersTheFirstSplitSaleAndOtherPartsConflict) {
  const json body = splitSale(
      json::array({{{"method", "CARD"}, {"amount", 75}}, {{"method", "CASH"}, {"amount", 1000}}}));
  const Reply first = postWithKey(body, "split-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const Reply again = postWithKey(body, "split-1");
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.json, first.json);

  // Raising the cash from 1000 to 1100 leaves its applied share at 1000 and only adds 100 of
  // change. It still conflicts, so a repeat has to match in what was handed over too.
  json other = body;
  other["payments"][1]["amount"] = 1100;
  const Reply conflicting = postWithKey(other, "split-1");
  EXPECT_EQ(conflicting.status, 409);
  EXPECT_EQ(conflicting.error(), "This sale was already recorded with different details.");
  // The two parts of the first sale; neither the repeat nor the conflicting post added rows.
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sale_payments"), 2);
}

}  // namespace
