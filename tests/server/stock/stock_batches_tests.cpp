#include "sales_fixture.h"

#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

// A pharmacy on a fixed day, so expiry dates mean the same on every run.
class PharmacyBatches : public SalesFixture {
 protected:
  PharmacyBatches() : SalesFixture({{"ORVANTA_NOW", "2027-01-05T10:00:00"}}) {}

  void SetUp() override {
    SalesFixture::SetUp();
    DbPeek(server.dbPath()).exec("UPDATE settings SET business_profile = 'PHARMACY'");
    supplier = created("/api/vendors", {{"name", "Emzor"}}, "vendor")["id"];
    drug = product("Paracetamol", 100.0, 0);
  }

  Reply receive(const std::string& batch, const std::string& expiry, double quantity) {
    return server.post("/api/stock/deliveries",
                       {{"vendorId", supplier},
                        {"lines",
                         {{{"productId", drug},
                           {"quantity", quantity},
                           {"unitCost", 40},
                           {"batchNumber", batch},
                           {"expiryDate", expiry}}}}},
                       owner);
  }

  // What each batch holds, by batch number, in expiry order.
  std::vector<std::pair<std::string, double>> batches() {
    std::vector<std::pair<std::string, double>> out;
    DbPeek db(server.dbPath());
    const long long n = db.count("SELECT COUNT(*) FROM stock_batches");
    for (long long i = 0; i < n; ++i) {
      const std::string offset = std::to_string(i);
      out.emplace_back(
          db.text("SELECT batch_number FROM stock_batches ORDER BY expiry_date LIMIT 1 OFFSET " +
                  offset),
          std::stod(db.text("SELECT quantity FROM stock_batches ORDER BY expiry_date LIMIT 1 "
                            "OFFSET " +
                            offset)));
    }
    return out;
  }

  json productRow() {
    const Reply list = server.get("/api/products", owner);
    for (const json& p : list.json["products"])
      if (p["id"] == drug) return p;
    return nullptr;
  }

  Reply sell(int quantity, const std::string& token, json extra = json::object()) {
    json body = {{"items", {line(drug, quantity)}}, {"paymentMethod", "CARD"}};
    body.update(extra);
    return server.post("/api/sales", body, token);
  }

  std::string supplier;
  std::string drug;
};

TEST_F(PharmacyBatches, SalesTakeTheEarliestExpiryFirstAndReturnsGoBackToTheirBatch) {
  ASSERT_EQ(receive("LATE", "2028-06-30", 10).status, 201);
  ASSERT_EQ(receive("EARLY", "2027-03-31", 4).status, 201);
  ASSERT_EQ(receive("MIDDLE", "2027-09-30", 5).status, 201);
  // The product shows the batch that expires first.
  EXPECT_EQ(productRow()["batchNumber"], "EARLY");
  EXPECT_EQ(productRow()["expiryDate"], "2027-03-31T00:00:00.000");

  // Six spans two batches: all four of EARLY, then two of MIDDLE.
  const Reply sold = sell(6, owner);
  ASSERT_EQ(sold.status, 201) << sold.body;
  EXPECT_EQ(batches(), (std::vector<std::pair<std::string, double>>{
                           {"EARLY", 0}, {"MIDDLE", 3}, {"LATE", 10}}));
  EXPECT_EQ(productRow()["batchNumber"], "MIDDLE");
  EXPECT_EQ(stockOf(drug), 13.0);

  // Five back: the four to EARLY they came from, one to MIDDLE.
  const json sale = sold.json["sale"];
  const Reply back =
      server.post("/api/sales/" + sale["id"].get<std::string>() + "/returns",
                  {{"items", {{{"saleLineId", sale["items"][0]["id"]}, {"quantity", 5}}}},
                   {"reason", "Unused"}},
                  owner);
  ASSERT_EQ(back.status, 201) << back.body;
  EXPECT_EQ(batches(), (std::vector<std::pair<std::string, double>>{
                           {"EARLY", 4}, {"MIDDLE", 4}, {"LATE", 10}}));
  EXPECT_EQ(stockOf(drug), 18.0);

  // A void puts what is still out back where it came from.
  const Reply another = sell(2, owner);
  ASSERT_EQ(another.status, 201);
  const std::string voidPath =
      "/api/sales/" + another.json["sale"]["id"].get<std::string>() + "/void";
  ASSERT_EQ(server.post(voidPath, json{{"reason", "Rung up twice"}}, owner).status, 200);
  EXPECT_EQ(batches(), (std::vector<std::pair<std::string, double>>{
                           {"EARLY", 4}, {"MIDDLE", 4}, {"LATE", 10}}));
}

TEST_F(PharmacyBatches, AnExpiredBatchIsSoldOnlyWhenASupervisorConfirms) {
  ASSERT_EQ(receive("OLD", "2027-01-04", 2).status, 201);
  ASSERT_EQ(receive("NEW", "2027-12-31", 5).status, 201);
  EXPECT_EQ(productRow()["batchNumber"], "NEW");  // the expired one is not shown

  const std::string cashier = server.signIn("FRONT_DESK").token;
  const Reply refused = sell(1, cashier);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "Paracetamol from batch OLD expired on 2027-01-04.");
  EXPECT_EQ(refused.json["expiredBatch"]["batchNumber"], "OLD");
  EXPECT_EQ(sell(1, cashier, {{"confirmExpired", true}}).status, 403);
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM sales"), 0);
  EXPECT_EQ(stockOf(drug), 7.0);

  const std::string supervisor = server.signIn("SUPERVISOR").token;
  ASSERT_EQ(sell(1, supervisor, {{"confirmExpired", true}}).status, 201);
  EXPECT_EQ(batches(), (std::vector<std::pair<std::string, double>>{{"OLD", 1}, {"NEW", 5}}));

  // Taken off the shelf as expired, the old batch no longer stops the cashier.
  const auto adjust = [&](json body) {
    body.update({{"productId", drug}, {"reason", "Expired"}});
    return server.post("/api/stock/adjustments", body, owner);
  };
  EXPECT_EQ(adjust({{"quantity", -2}, {"batchNumber", "OLD"}}).error(), "Batch OLD holds only 1.");
  EXPECT_EQ(adjust({{"quantity", -1}, {"batchNumber", "NOPE"}}).error(),
            "Paracetamol has no batch NOPE.");
  ASSERT_EQ(adjust({{"quantity", -1}, {"batchNumber", "OLD"}}).status, 201);
  ASSERT_EQ(sell(1, cashier).status, 201);
  EXPECT_EQ(batches(), (std::vector<std::pair<std::string, double>>{{"OLD", 0}, {"NEW", 4}}));
}

TEST_F(PharmacyBatches, APharmacyDeliveryNamesEachBatch) {
  const Reply missing =
      server.post("/api/stock/deliveries",
                  {{"vendorId", supplier},
                   {"lines", {{{"productId", drug}, {"quantity", 3}, {"unitCost", 40}}}}},
                  owner);
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.error(), "Line 1: enter the batch number and expiry date.");
  EXPECT_EQ(receive("B1", "31/12/2027", 3).error(),
            "Line 1: the expiry date must be a date in YYYY-MM-DD form.");
  ASSERT_EQ(receive("B1", "2027-12-31", 3).status, 201);
  EXPECT_EQ(receive("B1", "2028-01-31", 3).error(),
            "Batch B1 is on file with the expiry date 2027-12-31.");
  ASSERT_EQ(receive("B1", "2027-12-31", 2).status, 201);
  EXPECT_EQ(batches(), (std::vector<std::pair<std::string, double>>{{"B1", 5}}));
  EXPECT_EQ(stockOf(drug), 5.0);
}

}  // namespace
