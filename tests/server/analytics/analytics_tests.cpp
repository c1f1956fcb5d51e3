#include <gtest/gtest.h>

#include "hr_test_tools.h"
#include "test_server.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

// A shop at noon on 10 March 2025 whose sales are placed straight in its database, so that
// yesterday and last month can have sales too.
class Insights : public ::testing::Test {
 protected:
  TestServer server{{{"ORVANTA_NOW", "2025-03-10T12:00:00"}}};
  SignedIn owner = server.setupAndLogin();
  Sql sql{server.dbPath()};

  void product(const std::string& id, const std::string& name, double stock, double threshold,
               bool unlimited = false) {
    sql.exec(
        "INSERT INTO products (id, name, name_key, cost_price, selling_price, stock_qty, "
        "low_stock_threshold, unlimited_stock, created_at, updated_at) VALUES ('" +
        id + "', '" + name + "', lower('" + name + "'), 0, 0, " + std::to_string(stock) + ", " +
        std::to_string(threshold) + ", " + (unlimited ? "1" : "0") + ", 'x', 'x')");
  }

  struct Line {
    std::string productId, name;
    double quantity, price, cost;
  };
  void sale(const std::string& id, const std::string& day, const std::string& status,
            double discount, const std::vector<Line>& lines, double tax = 0) {
    double subtotal = 0;
    for (const Line& l : lines) subtotal += l.quantity * l.price;
    const std::string stamp = day + "T10:00:00.000+00:00";
    sql.exec(
        "INSERT INTO sales (id, created_at, created_ms, local_day, cashier_name, "
        "payment_method, subtotal, discount_amount, tax_amount, total, status) VALUES ('" +
        id + "', '" + stamp + "', " +
        std::to_string(orvanta::test::localTimeMs(day + " 10:00:00")) + ", '" + day +
        "', 'Owner', 'CASH', " + std::to_string(subtotal) + ", " + std::to_string(discount) + ", " +
        std::to_string(tax) + ", " + std::to_string(subtotal - discount + tax) + ", '" + status +
        "')");
    int n = 0;
    for (const Line& l : lines) {
      sql.exec(
          "INSERT INTO sale_lines (id, sale_id, line_no, product_id, name, unit_price, "
          "cost_price, quantity, line_total) VALUES ('" +
          id + "-" + std::to_string(n) + "', '" + id + "', " + std::to_string(n) + ", '" +
          l.productId + "', '" + l.name + "', " + std::to_string(l.price) + ", " +
          std::to_string(l.cost) + ", " + std::to_string(l.quantity) + ", " +
          std::to_string(l.quantity * l.price) + ")");
      ++n;
    }
  }

  void stockTheShop() {
    product("rice", "Rice", 3, 5);
    product("beans", "Beans", 100, 5);
    product("salt", "Salt", 0, 0);
    product("water", "Water", 0, 5, true);
    sale("today", "2025-03-10", "COMPLETED", 10,
         {{"rice", "Rice", 2, 50, 30}, {"beans", "Beans", 1, 50, 20}});
    sale("voided", "2025-03-10", "VOIDED", 0, {{"rice", "Rice", 10, 50, 30}});
    sale("yesterday", "2025-03-09", "COMPLETED", 0, {{"beans", "Beans", 2, 56, 33.5}});
    sale("old", "2025-01-05", "COMPLETED", 0, {{"water", "Water", 7, 1, 0.5}});
  }
};

TEST_F(Insights, OverviewComparesTodayWithYesterday) {
  stockTheShop();
  const Reply reply = server.get("/api/analytics/overview", owner.token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json& o = reply.json;
  EXPECT_DOUBLE_EQ(o["today"]["grossSales"].get<double>(), 140);
  // (100 - 60) + (50 - 20) - 10 discount; the voided sale counts for nothing.
  EXPECT_DOUBLE_EQ(o["today"]["profit"].get<double>(), 60);
  EXPECT_EQ(o["today"]["transactionCount"], 1);
  EXPECT_DOUBLE_EQ(o["yesterday"]["grossSales"].get<double>(), 112);
  EXPECT_DOUBLE_EQ(o["yesterday"]["profit"].get<double>(), 45);
  EXPECT_EQ(o["yesterday"]["transactionCount"], 1);
  EXPECT_DOUBLE_EQ(o["percentChange"]["sales"].get<double>(), 25.0);
  EXPECT_DOUBLE_EQ(o["percentChange"]["profit"].get<double>(), 33.3);
  // A whole change travels as an integer, so that it reads "+25%".
  EXPECT_EQ(o["percentChange"]["sales"].dump(), "25");
}

// A hotel's room payments are a figure of their own, on the day they were taken.
TEST_F(Insights, RoomTakingsCountOnTheDayTheyWereTaken) {
  const Reply room =
      server.post("/api/rooms", {{"name", "Suite"}, {"ratePerNight", 15000}}, owner.token);
  ASSERT_EQ(room.status, 201) << room.body;
  const Reply booked = server.post("/api/reservations",
                                   {{"roomId", room.json["room"]["id"]},
                                    {"guestName", "Ngozi"},
                                    {"checkIn", "2025-03-10"},
                                    {"checkOut", "2025-03-12"},
                                    {"totalAmount", 30000},
                                    {"paymentMethod", "CARD"}},
                                   owner.token);
  ASSERT_EQ(booked.status, 201) << booked.body;
  json o = server.get("/api/analytics/overview", owner.token).json;
  EXPECT_EQ(o["today"]["roomTakings"], 30000.0);
  EXPECT_EQ(o["yesterday"]["roomTakings"], 0.0);
  EXPECT_EQ(o["today"]["grossSales"], 0.0);
  sql.exec("UPDATE booking_payments SET local_day = '2025-03-09'");
  o = server.get("/api/analytics/overview", owner.token).json;
  EXPECT_EQ(o["today"]["roomTakings"], 0.0);
  EXPECT_EQ(o["yesterday"]["roomTakings"], 30000.0);
}

TEST_F(Insights, PercentChangeIsNullWhenYesterdayIsZero) {
  json o = server.get("/api/analytics/overview", owner.token).json;
  EXPECT_EQ(o["today"]["transactionCount"], 0);
  EXPECT_TRUE(o["percentChange"].contains("sales"));
  EXPECT_TRUE(o["percentChange"]["sales"].is_null());
  EXPECT_TRUE(o["percentChange"]["profit"].is_null());

  product("rice", "Rice", 3, 5);
  sale("today", "2025-03-10", "COMPLETED", 0, {{"rice", "Rice", 1, 80, 100}});  // sold at a loss
  sale("yesterday", "2025-03-09", "COMPLETED", 0, {{"rice", "Rice", 1, 100, 100}});
  o = server.get("/api/analytics/overview", owner.token).json;
  EXPECT_DOUBLE_EQ(o["percentChange"]["sales"].get<double>(), -20.0);
  EXPECT_TRUE(o["percentChange"]["profit"].is_null());  // yesterday's profit was 0
}

TEST_F(Insights, ProductsRankSellersSlowMoversAndLowStock) {
  stockTheShop();
  const Reply reply = server.get("/api/analytics/products?days=30", owner.token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json& top = reply.json["topProducts"];
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]["name"], "Beans");
  EXPECT_EQ(top[0]["qtySold"], 3);
  EXPECT_EQ(top[0]["lastSoldAt"], "2025-03-10T10:00:00.000+00:00");
  EXPECT_EQ(top[1]["name"], "Rice");
  EXPECT_EQ(top[1]["qtySold"], 2);  // the voided sale is not counted
  EXPECT_TRUE(top[1]["qtySold"].is_number_integer());

  // With few products, the best sellers are not also listed as slow movers.
  const json& slow = reply.json["lowDemand"];
  ASSERT_EQ(slow.size(), 2u);
  EXPECT_EQ(slow[0]["name"], "Salt");
  EXPECT_TRUE(slow[0]["lastSoldAt"].is_null());
  EXPECT_EQ(slow[1]["name"], "Water");  // sold, but not in the last 30 days
  EXPECT_EQ(slow[1]["qtySold"], 0);
  EXPECT_EQ(slow[1]["lastSoldAt"], "2025-01-05T10:00:00.000+00:00");

  const json& low = reply.json["lowStock"];
  ASSERT_EQ(low.size(), 2u);
  EXPECT_EQ(low[0]["name"], "Salt");
  EXPECT_EQ(low[0]["stockQty"], 0);
  EXPECT_EQ(low[1]["name"], "Rice");

  // A 70-day window reaches the January sale.
  const json wide = server.get("/api/analytics/products?days=70", owner.token).json;
  EXPECT_EQ(wide["topProducts"][0]["name"], "Water");
  for (const json& best : wide["topProducts"]) {
    for (const json& slowOne : wide["lowDemand"]) EXPECT_NE(best["id"], slowOne["id"]);
  }
  for (const char* days : {"0", "366", "abc", "7.5", ""}) {
    EXPECT_EQ(server.get(std::string("/api/analytics/products?days=") + days, owner.token).status,
              400)
        << days;
  }
}

// Returns come off the day they are refunded, as the day's net takings do; the quantities sold
// lose the units that came back.
TEST_F(Insights, SalesProfitAndQuantitiesAreNetOfReturns) {
  product("rice", "Rice", 3, 5);
  product("beans", "Beans", 100, 5);
  sale("yesterday", "2025-03-09", "COMPLETED", 0, {{"rice", "Rice", 2, 50, 30}}, 7.5);
  sale("today", "2025-03-10", "COMPLETED", 0, {{"beans", "Beans", 1, 50, 20}});
  const auto giveBack = [&](const std::string& saleId, const std::string& lineId) {
    const Reply reply = server.post(
        "/api/sales/" + saleId + "/returns",
        {{"items", {{{"saleLineId", lineId}, {"quantity", 1}}}}, {"reason", "Changed their mind"}},
        owner.token);
    ASSERT_EQ(reply.status, 201) << reply.body;
  };
  giveBack("yesterday", "yesterday-0");  // one of two rice, 53.75 with its 3.75 of VAT
  giveBack("today", "today-0");          // the beans, all of them

  const json o = server.get("/api/analytics/overview", owner.token).json;
  EXPECT_DOUBLE_EQ(o["today"]["grossSales"].get<double>(), 50);
  EXPECT_DOUBLE_EQ(o["today"]["refunds"].get<double>(), 103.75);
  EXPECT_DOUBLE_EQ(o["today"]["netSales"].get<double>(), -53.75);
  // 30 on the beans, less the 30 they took back and the 20 (50 - 30) of the rice returned.
  EXPECT_DOUBLE_EQ(o["today"]["profit"].get<double>(), -20);
  EXPECT_EQ(o["today"]["transactionCount"], 1);
  EXPECT_DOUBLE_EQ(o["yesterday"]["netSales"].get<double>(), 107.5);
  EXPECT_DOUBLE_EQ(o["yesterday"]["profit"].get<double>(), 40);
  EXPECT_DOUBLE_EQ(o["percentChange"]["sales"].get<double>(), -150);
  EXPECT_DOUBLE_EQ(o["percentChange"]["profit"].get<double>(), -150);

  const json products = server.get("/api/analytics/products?days=30", owner.token).json;
  ASSERT_EQ(products["topProducts"].size(), 1u);
  EXPECT_EQ(products["topProducts"][0]["name"], "Rice");
  EXPECT_EQ(products["topProducts"][0]["qtySold"], 1);
  ASSERT_EQ(products["lowDemand"].size(), 1u);
  EXPECT_EQ(products["lowDemand"][0]["name"], "Beans");
  EXPECT_EQ(products["lowDemand"][0]["qtySold"], 0);

  const Reply pdf = server.get("/api/analytics/export.pdf?days=30", owner.token);
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  if (!orvanta::test::toolAvailable("pdftotext")) {
    GTEST_SKIP() << "poppler-utils (pdftotext) not installed: report text not checked";
  }
  const std::string text = orvanta::test::pdfText(server.folder(), pdf.body);
  for (const char* expected : {"net of returns", "₦107.50 yesterday", "-150% vs yesterday"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

TEST_F(Insights, PdfReportCarriesTheFiguresWithTheCurrencySymbol) {
  stockTheShop();
  Reply pdf = server.get("/api/analytics/export.pdf?days=30", owner.token);
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  EXPECT_NE(pdf.contentType.find("application/pdf"), std::string::npos);
  ASSERT_EQ(pdf.body.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(server.get("/api/analytics/export.pdf?days=0", owner.token).status, 400);

  if (!orvanta::test::toolAvailable("pdftotext")) {
    GTEST_SKIP() << "poppler-utils (pdftotext) not installed: report text not checked";
  }
  std::string text = orvanta::test::pdfText(server.folder(), pdf.body);
  for (const char* expected : {"Sales & insights", "Test Shop", "2025-02-09 to 2025-03-10",
                               "₦140.00", "₦112.00", "+25% vs yesterday", "Top-selling products",
                               "Beans", "Slow movers", "never sold", "Low stock", "Salt"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }

  sql.exec("UPDATE settings SET currency_symbol = 'GH₵'");
  pdf = server.get("/api/analytics/export.pdf", owner.token);
  ASSERT_EQ(pdf.status, 200);
  text = orvanta::test::pdfText(server.folder(), pdf.body);
  EXPECT_NE(text.find("GH₵140.00"), std::string::npos) << text;
}

TEST_F(Insights, OnlyManagersSeeInsights) {
  const SignedIn desk = server.signIn("FRONT_DESK");
  const SignedIn supervisor = server.signIn("SUPERVISOR");
  for (const char* path : {"/api/analytics/overview", "/api/analytics/products?days=30",
                           "/api/analytics/export.pdf"}) {
    EXPECT_EQ(server.get(path, desk.token).status, 403) << path;
    EXPECT_EQ(server.get(path, supervisor.token).status, 200) << path;
  }
}

}  // namespace
