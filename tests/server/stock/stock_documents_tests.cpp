#include "sales_fixture.h"

#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

class StockDocuments : public SalesFixture {
 protected:
  std::string vendor(const std::string& name) {
    return created("/api/vendors", {{"name", name}}, "vendor")["id"];
  }

  json productById(const std::string& id) {
    const Reply list = server.get("/api/products", owner);
    for (const json& p : list.json["products"])
      if (p["id"] == id) return p;
    return nullptr;
  }

  json productNamed(const std::string& name) {
    const Reply list = server.get("/api/products", owner);
    for (const json& p : list.json["products"])
      if (p["name"] == name) return p;
    return nullptr;
  }

  long long rows(const std::string& table) {
    return DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM " + table);
  }
};

TEST_F(StockDocuments, ADeliveryRaisesStockSetsTheLastCostAndPrints) {
  const std::string supplier = vendor("Dangote Foods");
  const std::string sugar = product("Sugar", 800.0, 4);
  const std::string flour = product("Flour", 1500.0, 0);
  const Reply received =
      server.post("/api/stock/deliveries",
                  {{"vendorId", supplier},
                   {"invoiceNumber", " INV-77 "},
                   {"lines",
                    {{{"productId", sugar}, {"quantity", 24}, {"unitCost", 610.5}},
                     {{"productId", flour}, {"quantity", 2.5}, {"unitCost", 1000}}}}},
                  owner);
  ASSERT_EQ(received.status, 201) << received.body;
  const json delivery = received.json["delivery"];
  EXPECT_EQ(delivery["vendorName"], "Dangote Foods");
  EXPECT_EQ(delivery["invoiceNumber"], "INV-77");
  EXPECT_EQ(delivery["totalCost"], 24 * 610.5 + 2500.0);
  ASSERT_EQ(delivery["lines"].size(), 2u);
  EXPECT_EQ(stockOf(sugar), 28.0);
  EXPECT_EQ(stockOf(flour), 2.5);
  EXPECT_EQ(productById(sugar)["costPrice"], 610.5);

  const json history =
      server.get("/api/products/" + sugar + "/stock-movements", owner).json["movements"];
  EXPECT_EQ(history[0]["kind"], "RECEIVED");
  EXPECT_EQ(history[0]["documentId"], delivery["id"]);
  EXPECT_EQ(history[0]["stockAfter"], 28.0);

  const json listed = server.get("/api/stock/deliveries", owner).json["deliveries"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["lineCount"], 2);
  const Reply pdf =
      server.get("/api/stock/deliveries/" + delivery["id"].get<std::string>() + "/pdf", owner);
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.contentType, "application/pdf");
  EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(server.get("/api/stock/deliveries/nope", owner).status, 404);
}

TEST_F(StockDocuments, RefusedDeliveriesStoreNothing) {
  const std::string supplier = vendor("Supplier");
  const std::string item = product("Rice", 900.0, 10);
  const std::string service = product("Packing", 50.0, 0, {{"unlimitedStock", true}});
  const auto lineOf = [](const std::string& id, json quantity, json cost) {
    return json{{"productId", id}, {"quantity", quantity}, {"unitCost", cost}};
  };
  struct Case {
    json body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"lines", {lineOf(item, 1, 100)}}}, "Choose the vendor of this delivery."},
      {{{"vendorId", "gone"}, {"lines", {lineOf(item, 1, 100)}}},
       "The chosen vendor no longer exists."},
      {{{"vendorId", supplier}, {"lines", json::array()}}, "Add at least one product to receive."},
      {{{"vendorId", supplier}, {"lines", {lineOf(item, 0, 100)}}},
       "Line 1: quantity received must be more than 0."},
      {{{"vendorId", supplier}, {"lines", {lineOf(item, 2, 100), lineOf(item, 3, -5)}}},
       "Line 2: unit cost must be more than 0."},
      {{{"vendorId", supplier}, {"lines", {lineOf("gone", 2, 100)}}},
       "Line 1: the product no longer exists."},
      {{{"vendorId", supplier}, {"lines", {lineOf(service, 2, 100)}}},
       "Line 1: Packing has unlimited stock; there is nothing to receive."},
      {{{"vendorId", supplier}, {"lines", {lineOf(item, "two", 100)}}},
       "Line 1: quantity received must be a number."},
  };
  for (const Case& c : cases) {
    const Reply reply = server.post("/api/stock/deliveries", c.body, owner);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(rows("deliveries"), 0);
  EXPECT_EQ(rows("delivery_lines"), 0);
  EXPECT_EQ(stockOf(item), 10.0);
  EXPECT_EQ(productById(item)["costPrice"], 450.0);
}

// A sale made after a product was counted and before the count is posted stays sold: the count
// moves the shelf by what was found against the stock when the figure was entered.
TEST_F(StockDocuments, ACountPostsWhatWasFoundWithoutLosingSalesMadeMeanwhile) {
  const std::string beans = product("Beans", 700.0, 20);
  const std::string oil = product("Oil", 2500.0, 8);
  const std::string uncounted = product("Salt", 200.0, 5);
  const std::string service = product("Gift wrap", 100.0, 0, {{"unlimitedStock", true}});
  const Reply started = server.post("/api/stock/counts", {{"scope", "ALL"}}, owner);
  ASSERT_EQ(started.status, 201) << started.body;
  const std::string id = started.json["count"]["id"];
  EXPECT_EQ(started.json["count"]["lines"].size(), 3u);  // tracked products only
  const std::string lines = "/api/stock/counts/" + id + "/lines";

  ASSERT_EQ(server.put(lines, {{"productId", beans}, {"counted", 17}}, owner).status, 200);
  Reply entered;
  for (int scan = 0; scan < 3; ++scan) {
    entered = server.put(lines, {{"productId", oil}, {"add", 1}}, owner);
    ASSERT_EQ(entered.status, 200) << entered.body;
  }
  // A scan answers its own line and the totals, not the whole count.
  EXPECT_EQ(entered.json["line"]["counted"], 3.0);
  EXPECT_EQ(entered.json["line"]["difference"], -5.0);
  EXPECT_EQ(entered.json["countedLines"], 2);
  EXPECT_EQ(entered.json["varianceQty"], -8.0);
  const Reply shown = server.get("/api/stock/counts/" + id, owner);
  EXPECT_EQ(shown.json["count"]["varianceQty"], -3.0 + -5.0);
  EXPECT_EQ(shown.json["count"]["varianceValue"], -3 * 350.0 + -5 * 1250.0);

  // Sold after counting: two beans leave the shelf before the count is posted.
  const Reply sold =
      server.post("/api/sales", {{"items", {line(beans, 2)}}, {"paymentMethod", "CARD"}}, owner);
  ASSERT_EQ(sold.status, 201) << sold.body;

  const Reply refused = server.put(lines, {{"productId", service}, {"counted", 3}}, owner);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.error(), "Gift wrap has unlimited stock; there is nothing to count.");

  const Reply posted = server.post("/api/stock/counts/" + id + "/post", json::object(), owner);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.json["count"]["status"], "POSTED");
  EXPECT_EQ(stockOf(beans), 15.0);  // counted 17, then 2 sold
  EXPECT_EQ(stockOf(oil), 3.0);
  EXPECT_EQ(stockOf(uncounted), 5.0);

  const Reply again = server.post("/api/stock/counts/" + id + "/post", json::object(), owner);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), "This count has already been posted.");
  EXPECT_EQ(server.put(lines, {{"productId", oil}, {"add", 1}}, owner).status, 409);
  EXPECT_EQ(stockOf(oil), 3.0);
  EXPECT_EQ(
      DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM stock_movements WHERE kind = 'COUNT'"),
      2);
}

TEST_F(StockDocuments, ACountOfOneCategoryHoldsOnlyItsProducts) {
  const std::string drinks = created("/api/categories", {{"name", "Drinks"}}, "category")["id"];
  const std::string cola = product("Cola", 300.0, 12, {{"categoryId", drinks}});
  product("Bread", 500.0, 6);
  const Reply started =
      server.post("/api/stock/counts", {{"scope", "CATEGORY"}, {"scopeId", drinks}}, owner);
  ASSERT_EQ(started.status, 201) << started.body;
  ASSERT_EQ(started.json["count"]["lines"].size(), 1u);
  EXPECT_EQ(started.json["count"]["lines"][0]["productId"], cola);
  EXPECT_EQ(started.json["count"]["scopeName"], "Drinks");
  EXPECT_EQ(server.post("/api/stock/counts", {{"scope", "VENDOR"}}, owner).error(),
            "Choose the vendor to count.");
}

TEST_F(StockDocuments, ValueAndMovementsReportsAddUpTheLedger) {
  const std::string drinks = created("/api/categories", {{"name", "Drinks"}}, "category")["id"];
  const std::string cola = product("Cola", 300.0, 10, {{"categoryId", drinks}});  // cost 150
  const std::string bread = product("Bread", 500.0, 4);                           // cost 250
  product("Oversold", 100.0, 0);  // sold below zero further down
  product("Service", 100.0, 3, {{"unlimitedStock", true}});
  ASSERT_EQ(
      server.post("/api/sales", {{"items", {line(cola, 3)}}, {"paymentMethod", "CARD"}}, owner)
          .status,
      201);
  ASSERT_EQ(server
                .post("/api/stock/adjustments",
                      {{"productId", bread}, {"quantity", -1}, {"reason", "Damaged"}}, owner)
                .status,
            201);
  const std::string oversold = productNamed("Oversold")["id"];
  ASSERT_EQ(
      server.post("/api/sales", {{"items", {line(oversold, 2)}}, {"paymentMethod", "CARD"}}, owner)
          .status,
      201);

  const Reply value = server.get("/api/stock/value", owner);
  ASSERT_EQ(value.status, 200) << value.body;
  EXPECT_EQ(value.json["totalValue"], 7 * 150.0 + 3 * 250.0);  // below zero is worth nothing
  ASSERT_EQ(value.json["categories"].size(), 2u);
  EXPECT_EQ(value.json["categories"][0]["category"], "Drinks");
  EXPECT_EQ(value.json["categories"][0]["value"], 7 * 150.0);

  const std::string today = server.get("/api/sales/z-report", owner).json["date"];
  const Reply moves = server.get("/api/stock/movements?from=" + today + "&to=" + today, owner);
  ASSERT_EQ(moves.status, 200) << moves.body;
  EXPECT_EQ(moves.json["quantityIn"], 10.0 + 4.0);  // the opening movements
  EXPECT_EQ(moves.json["quantityOut"], 3.0 + 1.0 + 2.0);
  bool damaged = false;
  for (const json& row : moves.json["rows"]) {
    if (row["kind"] == "ADJUSTMENT") {
      damaged = true;
      EXPECT_EQ(row["reason"], "Damaged");
      EXPECT_EQ(row["valueAtCost"], -250.0);
    }
  }
  EXPECT_TRUE(damaged);
  for (const std::string path : {std::string("/api/stock/value/pdf"),
                                 "/api/stock/movements/pdf?from=" + today + "&to=" + today}) {
    const Reply pdf = server.get(path, owner);
    EXPECT_EQ(pdf.status, 200) << path;
    EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u) << path;
  }
  EXPECT_EQ(server.get("/api/stock/movements?from=2027-02-01&to=2027-01-01", owner).error(),
            "The period ends before it begins.");
  EXPECT_EQ(server.get("/api/stock/movements", owner).status, 400);
  EXPECT_EQ(server.get("/api/stock/value", server.signIn("DATA_ENTRY").token).status, 403);
}

// An order filled from the low-stock list, received in two deliveries (the first in part), with
// what is outstanding shown on it; a second order closed short.
TEST_F(StockDocuments, AnOrderIsReceivedInPartsAndClosedShort) {
  const std::string supplier = vendor("Nestle");
  const std::string other = vendor("Unilever");
  const std::string milo =
      product("Milo", 1200.0, 2, {{"vendorId", supplier}, {"lowStockThreshold", 5}});
  const std::string nido =
      product("Nido", 2000.0, 1, {{"vendorId", supplier}, {"lowStockThreshold", 3}});
  product("Plenty", 100.0, 50, {{"vendorId", supplier}, {"lowStockThreshold", 5}});
  const std::string soap = product("Soap", 300.0, 0, {{"vendorId", other}});

  const Reply suggested =
      server.get("/api/stock/orders/suggestions?vendorId=" + supplier + "&reorder=10", owner);
  ASSERT_EQ(suggested.status, 200) << suggested.body;
  ASSERT_EQ(suggested.json["suggestions"].size(), 2u);  // at or below their alert only
  EXPECT_EQ(suggested.json["suggestions"][0]["name"], "Milo");
  EXPECT_EQ(suggested.json["suggestions"][0]["quantity"], 5 + 10 - 2.0);

  const Reply foreign = server.post(
      "/api/stock/orders",
      {{"vendorId", supplier}, {"lines", {{{"productId", soap}, {"quantity", 5}}}}}, owner);
  EXPECT_EQ(foreign.status, 400);
  EXPECT_EQ(foreign.error(), "Line 1: Soap comes from another vendor.");
  EXPECT_EQ(rows("purchase_orders"), 0);

  const Reply placed = server.post("/api/stock/orders",
                                   {{"vendorId", supplier},
                                    {"lines",
                                     {{{"productId", milo}, {"quantity", 13}},
                                      {{"productId", nido}, {"quantity", 12}, {"unitCost", 900}}}}},
                                   owner);
  ASSERT_EQ(placed.status, 201) << placed.body;
  const std::string order = placed.json["order"]["id"];
  EXPECT_EQ(placed.json["order"]["lines"][0]["unitCost"], 600.0);  // the product's cost
  EXPECT_EQ(placed.json["order"]["totalCost"], 13 * 600.0 + 12 * 900.0);
  const Reply pdf = server.get("/api/stock/orders/" + order + "/pdf", owner);
  EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);

  const auto receive = [&](const std::string& product, double quantity, const std::string& from) {
    return server.post(
        "/api/stock/deliveries",
        {{"vendorId", from},
         {"orderId", order},
         {"lines", {{{"productId", product}, {"quantity", quantity}, {"unitCost", 600}}}}},
        owner);
  };
  EXPECT_EQ(receive(soap, 1, supplier).error(), "Line 1: Soap is not on this order.");
  EXPECT_EQ(receive(milo, 1, other).error(), "This order was placed with another vendor.");
  ASSERT_EQ(receive(milo, 13, supplier).status, 201);
  ASSERT_EQ(receive(nido, 4, supplier).status, 201);
  json shown = server.get("/api/stock/orders/" + order, owner).json["order"];
  EXPECT_EQ(shown["status"], "OPEN");
  EXPECT_EQ(shown["lines"][0]["outstanding"], 0.0);
  EXPECT_EQ(shown["lines"][1]["outstanding"], 8.0);
  ASSERT_EQ(receive(nido, 8, supplier).status, 201);
  shown = server.get("/api/stock/orders/" + order, owner).json["order"];
  EXPECT_EQ(shown["status"], "RECEIVED");
  EXPECT_EQ(stockOf(nido), 13.0);
  EXPECT_EQ(receive(nido, 1, supplier).status, 409);

  const Reply second = server.post(
      "/api/stock/orders",
      {{"vendorId", supplier}, {"lines", {{{"productId", milo}, {"quantity", 6}}}}}, owner);
  const std::string shortOrder = second.json["order"]["id"];
  const Reply closed =
      server.post("/api/stock/orders/" + shortOrder + "/close", json::object(), owner);
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json["order"]["status"], "CLOSED");
  EXPECT_EQ(server.post("/api/stock/orders/" + shortOrder + "/close", json::object(), owner).status,
            409);
  EXPECT_EQ(server.get("/api/stock/orders", owner).json["orders"].size(), 2u);
}

class ExpiryOnAFixedDay : public SalesFixture {
 public:
  ExpiryOnAFixedDay() : SalesFixture({{"ORVANTA_NOW", "2027-01-05T10:00:00"}}) {}
};

TEST_F(ExpiryOnAFixedDay, ShelfGoodsAreBandedByHowSoonTheyExpire) {
  const auto withExpiry = [&](const std::string& name, double stock, const std::string& day) {
    return product(name, 1000.0, stock,
                   {{"expiryDate", day + "T00:00:00.000"}, {"batchNumber", "B-" + name}});
  };
  withExpiry("Gone", 3, "2027-01-04");
  withExpiry("Today", 1, "2027-01-05");
  withExpiry("Soon", 2, "2027-02-04");   // day 30
  withExpiry("Later", 4, "2027-03-01");  // within 60
  withExpiry("Far", 5, "2027-04-05");    // day 90
  withExpiry("Beyond", 5, "2027-04-06");
  withExpiry("Sold out", 0, "2027-01-01");
  const Reply reply = server.get("/api/stock/expiry", owner);
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::vector<std::vector<std::string>> names;
  std::vector<double> values;
  for (const json& band : reply.json["bands"]) {
    names.emplace_back();
    for (const json& p : band["products"]) names.back().push_back(p["name"]);
    values.push_back(band["valueAtCost"]);
  }
  const std::vector<std::vector<std::string>> expected = {
      {"Gone"}, {"Today", "Soon"}, {"Later"}, {"Far"}};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(values, (std::vector<double>{1500.0, 1500.0, 2000.0, 2500.0}));  // cost is half
  EXPECT_EQ(reply.json["bands"][0]["products"][0]["batchNumber"], "B-Gone");
}

}  // namespace
