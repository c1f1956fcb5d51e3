#include "sales_fixture.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

// The default layouts: 21 = 5-digit item code + 5-digit weight (g), 22 = the same with a price.
constexpr const char* kBananas735g = "2100777007351";  // item 777, 0.735 kg
constexpr const char* kBananas2kg = "2100777020008";   // item 777, 2.000 kg
constexpr const char* kCheese1250 = "2201234012502";   // item 1234, 12.50
constexpr const char* kMisread = "2100777007352";      // kBananas735g with a bad check digit
constexpr const char* kPriceOfBananas = "2200777012505";

constexpr const char* kMisreadMessage =
    "This scale label didn't read correctly \u2014 scan it again.";

class ScaleLabels : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    DbPeek(server.dbPath()).exec("UPDATE settings SET tax_rate = 0");
    bananas = product("Bananas", 2400.0, 10, {{"scaleItemCode", "00777"}});
    cheese = product("Cheese", 3.0, 10, {{"scaleItemCode", "1234"}});
  }

  static json labelLine(const std::string& id, double quantity, const std::string& code) {
    return {{"productId", id}, {"quantity", quantity}, {"labelCode", code}};
  }
  Reply sell(const json& items) {
    return server.post("/api/sales", {{"items", items}, {"paymentMethod", "CARD"}}, owner);
  }

  std::string bananas;
  std::string cheese;
};

TEST_F(ScaleLabels, LayoutsAreSavedByManagersAndBadOnesAreRefusedNamingTheLayout) {
  const json defaults = server.get("/api/settings", owner).json["settings"]["scaleLabelLayouts"];
  EXPECT_EQ(defaults, json::parse(R"([
    {"prefix": 21, "itemDigits": 5, "valueDigits": 5, "value": "WEIGHT", "valueCheckDigit": false},
    {"prefix": 22, "itemDigits": 5, "valueDigits": 5, "value": "PRICE", "valueCheckDigit": false}])"));

  const json mine = json::parse(R"([
    {"prefix": 23, "itemDigits": 4, "valueDigits": 5, "value": "PRICE", "valueCheckDigit": true}])");
  const std::string admin = server.signIn("ADMIN").token;
  const Reply saved = server.put("/api/settings", {{"scaleLabelLayouts", mine}}, admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json["settings"]["scaleLabelLayouts"], mine);

  const struct {
    json layouts;
    const char* message;
  } refused[] = {
      {json::parse(R"([{"prefix": 21, "itemDigits": 5, "valueDigits": 5, "value": "WEIGHT"},
                       {"prefix": 21, "itemDigits": 6, "valueDigits": 4, "value": "PRICE"}])"),
       "Two layouts use prefix 21; a prefix can have one layout."},
      {json::parse(R"([{"prefix": 22, "itemDigits": 6, "valueDigits": 5, "value": "PRICE"}])"),
       "Prefix 22: 6 item digits + 5 value digits make 11; an EAN-13 label has room for 10 "
       "between the prefix and its check digit."},
      {json::parse(R"([{"prefix": 22, "itemDigits": 5, "valueDigits": 5, "value": "KG"}])"),
       "Scale label layout 1: value must be WEIGHT or PRICE."},
      {json::parse(R"({"prefix": 22})"), "scaleLabelLayouts must be a list of layouts."},
  };
  for (const auto& c : refused) {
    const Reply reply = server.put("/api/settings", {{"scaleLabelLayouts", c.layouts}}, admin);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json["error"], c.message);
  }
  EXPECT_EQ(server.get("/api/settings", owner).json["settings"]["scaleLabelLayouts"], mine);
  EXPECT_EQ(server
                .put("/api/settings", {{"scaleLabelLayouts", json::array()}},
                     server.signIn("SUPERVISOR").token)
                .status,
            403);
}

TEST_F(ScaleLabels, AScaleItemCodeBelongsToOneProduct) {
  const Reply same =
      server.post("/api/products", {{"name", "Plantain"}, {"scaleItemCode", "777"}}, owner);
  EXPECT_EQ(same.status, 409);
  EXPECT_EQ(same.json["error"], "Another product already uses the scale item code 777.");
  const Reply moved = server.put("/api/products/" + cheese, {{"scaleItemCode", "0777"}}, owner);
  EXPECT_EQ(moved.status, 409);
  const Reply bad = server.put("/api/products/" + cheese, {{"scaleItemCode", "12a"}}, owner);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json["error"], "Scale item code must be 1 to 9 digits.");

  // Stored as labels carry it; cleared by an empty text, after which the code is free.
  const Reply lookedUp = server.get(std::string("/api/products/barcode/") + kBananas735g, owner);
  ASSERT_EQ(lookedUp.status, 200) << lookedUp.body;
  EXPECT_EQ(lookedUp.json["product"]["id"], bananas);
  EXPECT_EQ(lookedUp.json["product"]["scaleItemCode"], "777");
  ASSERT_EQ(server.put("/api/products/" + bananas, {{"scaleItemCode", ""}}, owner).status, 200);
  EXPECT_EQ(server.get(std::string("/api/products/barcode/") + kBananas735g, owner).status, 404);
  EXPECT_EQ(server.put("/api/products/" + cheese, {{"scaleItemCode", "777"}}, owner).status, 200);
}

TEST_F(ScaleLabels, ASaleKeepsWhatItsLabelsSay) {
  // 0.735 kg x 2,400.00 = 1,764.00; a 12.50 label for cheese at 3.00 is 4.167 of it at 12.50;
  // and a plain line beside them.
  const Reply sold = sell({labelLine(bananas, 0.735, kBananas735g),
                           labelLine(cheese, 4.167, kCheese1250), line(cheese, 2)});
  ASSERT_EQ(sold.status, 201) << sold.body;
  const json& items = sold.json["receipt"]["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["quantity"], 0.735);
  EXPECT_EQ(items[0]["lineTotal"], 1764.0);
  EXPECT_EQ(items[1]["quantity"], 4.167);
  EXPECT_EQ(items[1]["lineTotal"], 12.5);
  EXPECT_EQ(items[2]["quantity"], 2);
  EXPECT_EQ(sold.json["receipt"]["total"], 1782.5);
  EXPECT_DOUBLE_EQ(stockOf(bananas), 10 - 0.735);
  EXPECT_DOUBLE_EQ(stockOf(cheese), 10 - 4.167 - 2);
  EXPECT_EQ(DbPeek(server.dbPath())
                .text("SELECT label_code FROM sale_lines WHERE line_no = 0 AND sale_id = '" +
                      sold.json["sale"]["id"].get<std::string>() + "'"),
            kBananas735g);
}

TEST_F(ScaleLabels, ALineThatDisagreesWithItsLabelIsRefusedAndNothingIsStored) {
  const struct {
    json item;
    const char* message;
  } refused[] = {
      {labelLine(bananas, 0.735, kMisread), kMisreadMessage},
      {labelLine(cheese, 0.735, kBananas735g), "A line doesn't agree with its scale label."},
      {labelLine(bananas, 1, kBananas735g), "A line doesn't agree with its scale label."},
      {labelLine(bananas, 2, "4006381333931"), "A line doesn't agree with its scale label."},
      {labelLine(bananas, 0.735, "21007770073"), "A line doesn't agree with its scale label."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.item.dump());
    const Reply reply = sell({line(cheese, 1), c.item});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json["error"], c.message);
  }
  // A price label for a product without a price gives no quantity.
  server.put("/api/products/" + bananas, {{"sellingPrice", 0}}, owner);
  EXPECT_EQ(sell({labelLine(bananas, 1, kPriceOfBananas)}).status, 400);
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sales"), 0);
  EXPECT_EQ(stockOf(cheese), 10.0);
}

// A label's line goes back whole: its refund is the line, and its weight returns to the shelf.
TEST_F(ScaleLabels, ALabelLineIsReturnedWhole) {
  const Reply sold = sell({labelLine(bananas, 0.735, kBananas735g), line(cheese, 2)});
  ASSERT_EQ(sold.status, 201) << sold.body;
  const json sale = sold.json["sale"];
  const auto giveBack = [&](int index, int quantity) {
    return server.post(
        "/api/sales/" + sale["id"].get<std::string>() + "/returns",
        {{"items", {{{"saleLineId", sale["items"][index]["id"]}, {"quantity", quantity}}}},
         {"reason", "Damaged"}},
        owner);
  };
  EXPECT_EQ(giveBack(0, 2).status, 409);  // one label, one line
  const Reply back = giveBack(0, 1);
  ASSERT_EQ(back.status, 201) << back.body;
  EXPECT_EQ(back.json["return"]["refundTotal"], 1764.0);
  EXPECT_DOUBLE_EQ(stockOf(bananas), 10.0);
  EXPECT_EQ(giveBack(0, 1).status, 409);
  const json listed = server.get("/api/sales", owner).json["sales"][0]["items"][0];
  EXPECT_EQ(listed["returnedQuantity"], 1);
}

TEST_F(ScaleLabels, AHeldSaleKeepsItsLabels) {
  const Reply held = server.post(
      "/api/held-sales",
      {{"items", {labelLine(cheese, 4.167, kCheese1250), labelLine(bananas, 2, kBananas2kg)}},
       {"paymentMethod", "CASH"}},
      owner);
  ASSERT_EQ(held.status, 201) << held.body;
  const json& items = held.json["heldSale"]["items"];
  EXPECT_EQ(items[0]["labelCode"], kCheese1250);
  EXPECT_EQ(items[0]["quantity"], 4.167);
  EXPECT_EQ(items[1]["labelCode"], kBananas2kg);
  EXPECT_EQ(held.json["heldSale"]["estimatedTotal"], 4812.5);  // 12.50 + 2 x 2,400.00
}

}  // namespace
