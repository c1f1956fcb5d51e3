/*
 * Checks the upper limit on amounts, which lies at 1e12: a price of exactly that is accepted, and
 * a cost of 1e12 + 1 is refused. One test sends oversized values to several routes and then looks
 * for rows that should not exist. The other keeps the price within the limit and lets the quantity
 * push the total over it.
 */
#include <gtest/gtest.h>

#include <string>

#include "db_peek.h"
#include "shop_test.h"
#include "test_server.h"

using namespace orvanta::test;

namespace {

class MoneyLimitTest : public ShopTest {
 protected:
  std::string product(double price) {
    // Stock is unlimited, so a refused sale cannot be put down to a shortage.
    return created(
        "/api/products",
        {{"name", "P" + std::to_string(++made)}, {"sellingPrice", price}, {"unlimitedStock", true}},
        "product")["id"];
  }

  // Numbers the products P1, P2 and so on, giving each its own name. GoogleTest builds a new
  // fixture for each test, so the count starts at 0 again.
  int made = 0;
};

TEST_F(MoneyLimitTest, AmountsAboveTheCeilingAreRefusedEverywhere) {
  const std::string item = product(1);
  const std::string staffId =
      server.createUserInDb("Clerk", "clerk@example.com", "clerk-pass", "FRONT_DESK");
  // A double holds whole numbers exactly up to 2^53, about 9e15, so 1e12 + 1 really is one above
  // the limit and not rounded back to it.
  const struct {
    const char* method;
    std::string path;
    nlohmann::json body;
  } cases[] = {
      {"POST", "/api/products", {{"name", "Gold"}, {"sellingPrice", 1e308}}},
      {"POST", "/api/products", {{"name", "Gold"}, {"costPrice", 1e12 + 1}}},
      {"PUT", "/api/products/" + item, {{"stockQty", 5e15}}},
      {"POST",
       "/api/discounts",
       {{"name", "Big"}, {"discountType", "FLAT"}, {"discountValue", 1e300}}},
      {"POST", "/api/rooms", {{"name", "Suite"}, {"ratePerNight", 1e13}}},
      {"PUT", "/api/payroll/profile/" + staffId, {{"salary", 1e20}}},
      {"POST",
       "/api/payroll/payments",
       {{"userId", staffId}, {"type", "SALARY"}, {"amount", 1e18}}},
      {"POST",
       "/api/sales",
       {{"items", {{{"productId", item}, {"quantity", 1}}}},
        {"discountAmount", 1e100},
        {"paymentMethod", "CARD"}}},
      {"POST",
       "/api/sales",
       {{"items", {{{"productId", item}, {"quantity", 1}}}},
        {"amountTendered", 1e300},
        {"paymentMethod", "CASH"}}},
  };
  for (const auto& c : cases) {
    const Reply reply = server.send(c.method, c.path, c.body.dump(), "application/json", owner);
    EXPECT_EQ(reply.status, 400) << c.method << " " << c.path << " " << reply.body;
    EXPECT_NE(reply.error().find("too large"), std::string::npos) << reply.body;
  }
  orvanta::test::DbPeek db(server.dbPath());
  EXPECT_EQ(db.text("SELECT COUNT(*) FROM sales"), "0");
  EXPECT_EQ(db.text("SELECT COUNT(*) FROM rooms"), "0");
  EXPECT_EQ(db.text("SELECT COUNT(*) FROM discount_rules"), "0");
  // The product was created without a stock figure, so a match here would mean that the 5e15
  // update got through.
  EXPECT_EQ(db.text("SELECT COUNT(*) FROM products WHERE stock_qty > 0"), "0");
}

TEST_F(MoneyLimitTest, ASaleWhoseTotalPassesTheCeilingIsRefusedAndTotalsStayNumbers) {
  const std::string dear = product(1e12);  // the ceiling itself is accepted
  // The price is allowed, but 2 x 1e12 is 2e12, so the refusal has to come from the computed
  // total.
  const Reply sale = server.post(
      "/api/sales",
      {{"items", {{{"productId", dear}, {"quantity", 2}}}}, {"paymentMethod", "CARD"}}, owner);
  EXPECT_EQ(sale.status, 400) << sale.body;
  EXPECT_NE(sale.error().find("too large"), std::string::npos) << sale.body;

  const Reply ok = server.post(
      "/api/sales",
      {{"items", {{{"productId", dear}, {"quantity", 1}}}}, {"paymentMethod", "CARD"}}, owner);
  ASSERT_EQ(ok.status, 201) << ok.body;
  const Reply report = server.get("/api/sales/z-report", owner);
  ASSERT_EQ(report.status, 200) << report.body;
  // JSON has no infinity or NaN, and nlohmann::json writes both as null, so the word in the report
  // would point to a total that is no longer a number.
  EXPECT_EQ(report.body.find("null"), std::string::npos) << report.body;
}

}  // namespace
