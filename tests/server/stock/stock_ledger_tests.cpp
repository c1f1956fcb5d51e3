#include "sales_fixture.h"

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

class StockLedger : public SalesFixture {
 protected:
  double moved(const std::string& productId) {
    const std::string total =
        DbPeek(server.dbPath())
            .text("SELECT COALESCE(SUM(quantity), 0) FROM stock_movements WHERE product_id = '" +
                  productId + "'");
    return std::stod(total);
  }

  json history(const std::string& productId) {
    const Reply reply = server.get("/api/products/" + productId + "/stock-movements", owner);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json["movements"];
  }

  json sell(const std::string& productId, int quantity, const std::string& token) {
    const Reply sold = server.post(
        "/api/sales", {{"items", {line(productId, quantity)}}, {"paymentMethod", "CARD"}}, token);
    EXPECT_EQ(sold.status, 201) << sold.body;
    return sold.json["sale"];
  }
};

// A form opened before two sales and saved with its stock figure untouched keeps the sales; a
// figure the manager typed is a count against the stock at the time of saving.
TEST_F(StockLedger, AFormSavedAfterSalesNeverUndoesThem) {
  const std::string item = product("Milk", 500.0, 12);
  sell(item, 1, owner);
  sell(item, 1, owner);
  ASSERT_EQ(stockOf(item), 10.0);

  Reply saved =
      server.put("/api/products/" + item,
                 {{"name", "Milk 1L"}, {"stockQty", 12.0}, {"loadedStockQty", 12.0}}, owner);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json["product"]["name"], "Milk 1L");
  EXPECT_EQ(stockOf(item), 10.0);

  saved =
      server.put("/api/products/" + item, {{"stockQty", 30.0}, {"loadedStockQty", 12.0}}, owner);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(stockOf(item), 30.0);
  const json movements = history(item);
  ASSERT_EQ(movements.size(), 4u);  // opening, two sales, the count; newest first
  EXPECT_EQ(movements[0]["kind"], "COUNT");
  EXPECT_EQ(movements[0]["reason"], "Set on the product form");
  EXPECT_EQ(movements[0]["quantity"], 20.0);
  EXPECT_EQ(movements[0]["stockAfter"], 30.0);
  EXPECT_EQ(movements[1]["kind"], "SALE");
  EXPECT_EQ(movements[1]["stockAfter"], 10.0);
  EXPECT_EQ(movements[3]["kind"], "OPENING");
  EXPECT_EQ(movements[3]["quantity"], 12.0);
  EXPECT_EQ(moved(item), 30.0);

  // A figure typed below zero is refused and changes nothing.
  saved =
      server.put("/api/products/" + item, {{"stockQty", -1.0}, {"loadedStockQty", 30.0}}, owner);
  EXPECT_EQ(saved.status, 400);
  EXPECT_EQ(saved.error(), "Stock quantity can't be negative.");
  EXPECT_EQ(stockOf(item), 30.0);
  EXPECT_EQ(history(item).size(), 4u);
}

// Two tills doing everything that moves stock, in a random order, with forms opened at random
// moments and a shelf count left open across sales: every product ends with the stock a plain
// model of the same steps gives, and that stock is the sum of its movements.
TEST_F(StockLedger, ARandomDayOnTwoTillsKeepsStockEqualToItsMovements) {
  const std::vector<std::string> tokens = {owner, server.signIn("SUPERVISOR").token};
  std::vector<std::string> items;
  std::map<std::string, double> model;
  for (int i = 0; i < 4; ++i) {
    items.push_back(product("Item " + std::to_string(i), 10.0, 40));
    model[items.back()] = 40;
  }
  struct Sold {
    json sale;
    int left = 0;
    bool voided = false;
    bool returned = false;
  };
  std::vector<Sold> sales;
  // What each till's product form loaded, as of its last reload.
  std::vector<std::map<std::string, double>> loaded(2, model);
  const std::string vendor = created("/api/vendors", {{"name", "Supplier"}}, "vendor")["id"];
  // The open count, and what each entry found against the stock when it was entered.
  std::string count;
  std::map<std::string, std::pair<double, double>> entered;
  int countsPosted = 0;

  std::mt19937 random(20270105);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int step = 0; step < 200; ++step) {
    const int till = pick(2);
    const std::string& token = tokens[till];
    const std::string& item = items[pick(static_cast<int>(items.size()))];
    switch (pick(10)) {
      case 0:
      case 1: {
        const int quantity = 1 + pick(3);
        sales.push_back({sell(item, quantity, token), quantity});
        model[item] -= quantity;
        break;
      }
      case 2: {
        if (sales.empty()) break;
        Sold& s = sales[pick(static_cast<int>(sales.size()))];
        if (s.voided || s.returned) break;
        const std::string id = s.sale["id"];
        ASSERT_EQ(
            server.post("/api/sales/" + id + "/void", json{{"reason", "Rung up twice"}}, token)
                .status,
            200);
        s.voided = true;
        model[s.sale["items"][0]["productId"].get<std::string>()] += s.left;
        break;
      }
      case 3: {
        if (sales.empty()) break;
        Sold& s = sales[pick(static_cast<int>(sales.size()))];
        if (s.voided || s.left == 0) break;
        const json body = {{"items", {{{"saleLineId", s.sale["items"][0]["id"]}, {"quantity", 1}}}},
                           {"reason", "Wrong size"}};
        const Reply back =
            server.post("/api/sales/" + s.sale["id"].get<std::string>() + "/returns", body, token);
        ASSERT_EQ(back.status, 201) << back.body;
        s.returned = true;
        --s.left;
        model[s.sale["items"][0]["productId"].get<std::string>()] += 1;
        break;
      }
      case 4: {
        const double quantity = pick(2) == 0 ? -(1 + pick(4)) : 1 + pick(4);
        const Reply adjusted = server.post("/api/stock/adjustments",
                                           {{"productId", item},
                                            {"quantity", quantity},
                                            {"reason", quantity < 0 ? "Damaged" : "Found"}},
                                           token);
        ASSERT_EQ(adjusted.status, 201) << adjusted.body;
        model[item] += quantity;
        break;
      }
      case 5: {
        // A form saved with its stock as it was loaded, perhaps long ago.
        const double shown = loaded[till][item];
        const Reply saved = server.put("/api/products/" + item,
                                       {{"name", "Item renamed " + std::to_string(step)},
                                        {"stockQty", shown},
                                        {"loadedStockQty", shown}},
                                       token);
        ASSERT_EQ(saved.status, 200) << saved.body;
        break;
      }
      case 6: {
        if (pick(2) == 0) {
          for (const auto& [id, qty] : model) loaded[till][id] = stockOf(id);
          break;
        }
        const double typed = 20 + pick(30);
        if (typed == loaded[till][item]) break;
        const Reply saved =
            server.put("/api/products/" + item,
                       {{"stockQty", typed}, {"loadedStockQty", loaded[till][item]}}, token);
        ASSERT_EQ(saved.status, 200) << saved.body;
        model[item] = typed;
        break;
      }
      case 7: {
        const double quantity = 1 + pick(12);
        const Reply delivered = server.post(
            "/api/stock/deliveries",
            {{"vendorId", vendor},
             {"lines", {{{"productId", item}, {"quantity", quantity}, {"unitCost", 4}}}}},
            token);
        ASSERT_EQ(delivered.status, 201) << delivered.body;
        model[item] += quantity;
        break;
      }
      case 8: {
        if (count.empty()) {
          const Reply started = server.post("/api/stock/counts", {{"scope", "ALL"}}, token);
          ASSERT_EQ(started.status, 201) << started.body;
          count = started.json["count"]["id"];
        }
        const double found = 10 + pick(40);
        ASSERT_EQ(server
                      .put("/api/stock/counts/" + count + "/lines",
                           {{"productId", item}, {"counted", found}}, token)
                      .status,
                  200);
        entered[item] = {found, model[item]};
        break;
      }
      case 9: {
        if (count.empty()) break;
        const Reply posted =
            server.post("/api/stock/counts/" + count + "/post", json::object(), token);
        ASSERT_EQ(posted.status, 200) << posted.body;
        for (const auto& [id, entry] : entered) model[id] += entry.first - entry.second;
        count.clear();
        entered.clear();
        ++countsPosted;
        break;
      }
    }
  }
  EXPECT_GT(countsPosted, 1);
  for (const std::string& item : items) {
    EXPECT_EQ(stockOf(item), model[item]) << item;
    EXPECT_EQ(moved(item), model[item]) << item;
    const json movements = history(item);
    ASSERT_FALSE(movements.empty());
    EXPECT_EQ(movements[0]["stockAfter"], model[item]) << item;
  }
}

TEST_F(StockLedger, MovementsCanBeNeitherChangedNorRemoved) {
  const std::string item = product("Bread", 300.0, 5);
  DbPeek db(server.dbPath());
  EXPECT_THROW(db.exec("UPDATE stock_movements SET quantity = 50"), std::runtime_error);
  EXPECT_THROW(db.exec("DELETE FROM stock_movements"), std::runtime_error);
  EXPECT_EQ(moved(item), 5.0);
  // Each movement is queued for the cloud like the rows it belongs with.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'stock_movements'"), 1);
}

// Tracking switched on later starts the ledger at the figure the product had; a product whose
// stock is not tracked has no movements.
TEST_F(StockLedger, UntrackedProductsHaveNoMovementsUntilTrackingStarts) {
  const std::string service = product("Delivery", 1000.0, 0, {{"unlimitedStock", true}});
  sell(service, 2, owner);
  ASSERT_EQ(server.put("/api/products/" + service, {{"stockQty", 9.0}}, owner).status, 200);
  EXPECT_TRUE(history(service).empty());
  ASSERT_EQ(server.put("/api/products/" + service, {{"unlimitedStock", false}}, owner).status, 200);
  EXPECT_EQ(stockOf(service), 9.0);
  EXPECT_EQ(moved(service), 9.0);
  sell(service, 2, owner);
  EXPECT_EQ(stockOf(service), 7.0);
  EXPECT_EQ(moved(service), 7.0);
}

TEST_F(StockLedger, RefusedAdjustmentsStoreNothing) {
  const std::string item = product("Eggs", 100.0, 30);
  const std::string service = product("Wrapping", 50.0, 0, {{"unlimitedStock", true}});
  struct Case {
    json body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"productId", item}, {"quantity", 0}, {"reason", "Damaged"}},
       "Enter the quantity that went in or out."},
      {{{"productId", item}, {"quantity", -2}}, "Choose a reason for the adjustment."},
      {{{"productId", item}, {"quantity", -2}, {"reason", "Bored"}},
       "Choose a reason for the adjustment."},
      {{{"productId", item}, {"quantity", -2}, {"reason", "Other"}, {"note", "  "}},
       "Say what happened: a note is required for Other."},
      {{{"productId", service}, {"quantity", 3}, {"reason", "Found"}},
       "Wrapping has unlimited stock; there is nothing to adjust."},
      {{{"productId", "no-such-product"}, {"quantity", 3}, {"reason", "Found"}},
       "The chosen product no longer exists."},
      {{{"productId", item}, {"quantity", "three"}, {"reason", "Found"}},
       "Quantity must be a number."},
  };
  for (const Case& c : cases) {
    const Reply reply = server.post("/api/stock/adjustments", c.body, owner);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(stockOf(item), 30.0);
  EXPECT_EQ(history(item).size(), 1u);

  const Reply other = server.post("/api/stock/adjustments",
                                  {{"productId", item},
                                   {"quantity", -1},
                                   {"reason", "Other"},
                                   {"note", "Sample for a customer"}},
                                  owner);
  ASSERT_EQ(other.status, 201) << other.body;
  EXPECT_EQ(other.json["stockQty"], 29.0);
  EXPECT_EQ(history(item)[0]["reason"], "Other: Sample for a customer");
}

TEST_F(StockLedger, RolesReachOnlyTheirStockRoutes) {
  const std::string item = product("Salt", 100.0, 30);
  const std::vector<std::string> roles = {"SUPER_ADMIN", "ADMIN", "SUPERVISOR", "DATA_ENTRY",
                                          "FRONT_DESK"};
  const std::set<std::string> allowed = {"SUPER_ADMIN", "ADMIN", "SUPERVISOR", "DATA_ENTRY"};
  const json adjustment = {{"productId", item}, {"quantity", 1}, {"reason", "Found"}};
  for (const std::string& role : roles) {
    const std::string token = server.signIn(role).token;
    for (const std::string path : {"/api/stock/deliveries", "/api/stock/counts"}) {
      EXPECT_EQ(server.get(path, token).status, allowed.count(role) != 0 ? 200 : 403)
          << path << role;
    }
    const Reply read = server.get("/api/products/" + item + "/stock-movements", token);
    const Reply write = server.post("/api/stock/adjustments", adjustment, token);
    const int expected = allowed.count(role) != 0 ? 0 : 403;
    if (expected == 403) {
      EXPECT_EQ(read.status, 403) << role;
      EXPECT_EQ(write.status, 403) << role;
    } else {
      EXPECT_EQ(read.status, 200) << role;
      EXPECT_EQ(write.status, 201) << role;
    }
  }
  EXPECT_EQ(server.get("/api/products/" + item + "/stock-movements").status, 401);
  EXPECT_EQ(stockOf(item), 34.0);
}

// A database from before the ledger: each tracked product gets an opening movement of the stock
// it holds, and nothing else changes.
TEST_F(StockLedger, AnUpgradedDatabaseStartsEachTrackedProductWithItsStock) {
  const std::string counted = product("Counted", 100.0, 7);
  const std::string empty = product("Empty", 100.0, 0);
  const std::string service = product("Service", 100.0, 4, {{"unlimitedStock", true}});
  {
    DbPeek db(server.dbPath());
    const bool pg = server.onPostgres();
    db.exec("DROP TABLE stock_movements");
    if (pg) db.exec("DROP FUNCTION stock_movements_refuse_change()");
    db.exec("DELETE FROM sync_outbox WHERE table_name = 'stock_movements'");
    db.exec("DELETE FROM schema_migrations WHERE name = 'stock_movements'");
    // The batches came later and add to the ledger's table: they are made again too.
    db.exec("DROP TABLE stock_batches");
    db.exec("DROP TABLE sale_line_batches");
    db.exec("DELETE FROM schema_migrations WHERE name = 'stock_batches'");
    db.exec("UPDATE products SET stock_qty = 11 WHERE id = '" + counted + "'");
  }
  ASSERT_NO_FATAL_FAILURE(upgradeAndSignIn());
  EXPECT_EQ(stockOf(counted), 11.0);
  const json movements = history(counted);
  ASSERT_EQ(movements.size(), 1u);
  EXPECT_EQ(movements[0]["kind"], "OPENING");
  EXPECT_EQ(movements[0]["quantity"], 11.0);
  EXPECT_EQ(movements[0]["stockAfter"], 11.0);
  EXPECT_TRUE(history(empty).empty());
  EXPECT_TRUE(history(service).empty());
  EXPECT_EQ(stockOf(service), 4.0);
  EXPECT_EQ(DbPeek(server.dbPath())
                .count("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'stock_movements'"),
            1);
  sell(counted, 3, owner);
  EXPECT_EQ(moved(counted), 8.0);
}

}  // namespace
