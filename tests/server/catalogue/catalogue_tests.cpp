#include <gtest/gtest.h>

#include "db_peek.h"
#include "shop_test.h"
#include "sql_file.h"
#include "test_server.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

using nlohmann::json;
using namespace orvanta::test;

namespace {

// One URL path segment, every byte but the unreserved ones percent-encoded.
std::string encodeSegment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

json productBody(const std::string& name, json extra = json::object()) {
  json body = {{"barcode", nullptr},      {"name", name},
               {"categoryId", nullptr},   {"vendorId", nullptr},
               {"costPrice", 100.0},      {"sellingPrice", 150.0},
               {"marginType", nullptr},   {"marginValue", nullptr},
               {"stockQty", 10.0},        {"lowStockThreshold", 5.0},
               {"unlimitedStock", false}, {"expiryDate", nullptr},
               {"batchNumber", nullptr},  {"prescriptionOnly", false},
               {"imageUrl", nullptr}};
  body.update(extra);
  return body;
}

class Catalogue : public ShopTest {
 protected:
  json create(const json& body) { return created("/api/products", body, "product"); }
  json products() { return server.get("/api/products", owner).json["products"]; }
};

TEST_F(Catalogue, ProductAnswersCarryEveryRecordMemberAndListByNameIgnoringCase) {
  const json category =
      server.post("/api/categories", {{"name", "Drinks"}}, owner).json["category"];
  const json vendor = server
                          .post("/api/vendors",
                                {{"name", "Acme Supply"},
                                 {"contactName", nullptr},
                                 {"phone", "0800"},
                                 {"email", nullptr},
                                 {"address", nullptr}},
                                owner)
                          .json["vendor"];
  const json made =
      create(productBody("cherry cola", {{"barcode", "5000112637922"},
                                         {"categoryId", category["id"]},
                                         {"vendorId", vendor["id"]},
                                         {"marginType", "PERCENT"},
                                         {"marginValue", 50.0},
                                         {"stockQty", 2.5},
                                         {"expiryDate", "2025-06-30T00:00:00.000"},
                                         {"batchNumber", "B-7"},
                                         {"prescriptionOnly", true},
                                         {"imageUrl", "data:image/png;base64,iVBORw0KGgo="}}));
  create(productBody("Apple juice"));
  create(productBody("banana"));

  EXPECT_EQ(made["category"]["name"], "Drinks");
  EXPECT_EQ(made["vendor"]["name"], "Acme Supply");
  EXPECT_EQ(made["categoryId"], category["id"]);
  EXPECT_EQ(made["vendorId"], vendor["id"]);
  EXPECT_EQ(made["barcode"], "5000112637922");
  EXPECT_EQ(made["costPrice"], 100.0);
  EXPECT_EQ(made["sellingPrice"], 150.0);
  EXPECT_EQ(made["marginType"], "PERCENT");
  EXPECT_EQ(made["marginValue"], 50.0);
  EXPECT_EQ(made["stockQty"], 2.5);
  EXPECT_EQ(made["lowStockThreshold"], 5.0);
  EXPECT_EQ(made["unlimitedStock"], false);
  EXPECT_EQ(made["expiryDate"], "2025-06-30T00:00:00.000");
  EXPECT_EQ(made["batchNumber"], "B-7");
  EXPECT_EQ(made["prescriptionOnly"], true);
  EXPECT_EQ(made["imageUrl"], "data:image/png;base64,iVBORw0KGgo=");

  const json list = products();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Apple juice");
  EXPECT_EQ(list[1]["name"], "banana");
  EXPECT_EQ(list[2]["name"], "cherry cola");
  EXPECT_EQ(list[2], made);
  EXPECT_TRUE(list[0]["category"].is_null());
  EXPECT_TRUE(list[0]["marginValue"].is_null());
}

TEST_F(Catalogue, BarcodeLookupFindsOddCodesAndAnswersNotFoundShape) {
  // Codes with SQL quoting, path and query characters are data, never SQL or path.
  const std::vector<std::string> codes = {"x'); DROP TABLE products;--", "a/b c%20?d#e",
                                          "../../etc/passwd", "\"quoted\" \\ back"};
  for (const auto& code : codes) create(productBody("Odd " + code, {{"barcode", code}}));
  for (const auto& code : codes) {
    const Reply found = server.get("/api/products/barcode/" + encodeSegment(code), owner);
    ASSERT_EQ(found.status, 200) << code << " " << found.body;
    EXPECT_EQ(found.json["found"], true);
    EXPECT_EQ(found.json["product"]["barcode"], code);
    EXPECT_EQ(found.json["product"]["name"], "Odd " + code);
  }
  EXPECT_EQ(products().size(), codes.size());

  const Reply missing = server.get("/api/products/barcode/" + encodeSegment("999 000"), owner);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json, json({{"error", "Product not found."}, {"found", false}}));
}

TEST_F(Catalogue, BarcodeIsUniqueOnCreateAndUpdate) {
  const json first = create(productBody("First", {{"barcode", "123"}}));
  const json second = create(productBody("Second", {{"barcode", "456"}}));

  const Reply dupCreate =
      server.post("/api/products", productBody("Third", {{"barcode", "123"}}), owner);
  EXPECT_EQ(dupCreate.status, 409);
  EXPECT_EQ(dupCreate.error(), "Another product already uses the barcode 123.");

  const Reply dupUpdate = server.put("/api/products/" + second["id"].get<std::string>(),
                                     productBody("Second", {{"barcode", "123"}}), owner);
  EXPECT_EQ(dupUpdate.status, 409);
  EXPECT_EQ(dupUpdate.error(), "Another product already uses the barcode 123.");

  // Saving a product with its own barcode is no conflict; a partial update keeps the rest.
  const Reply same = server.put("/api/products/" + first["id"].get<std::string>(),
                                {{"barcode", "123"}, {"sellingPrice", 175.5}}, owner);
  ASSERT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(same.json["product"]["sellingPrice"], 175.5);
  EXPECT_EQ(same.json["product"]["name"], "First");
  EXPECT_EQ(products().size(), 2u);
}

TEST_F(Catalogue, InvalidProductsAreRefusedAndNothingIsStored) {
  struct Case {
    json changes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"name", "   "}}, "Product name is required."},
      {{{"name", nullptr}}, "Product name is required."},
      {{{"sellingPrice", -1.0}}, "Selling price can't be negative."},
      {{{"costPrice", -0.5}}, "Cost price can't be negative."},
      {{{"lowStockThreshold", -1}}, "Low-stock alert can't be negative."},
      {{{"costPrice", "12"}}, "Cost price must be a number."},
      {{{"sellingPrice", "1,500"}}, "Selling price must be a number."},
      {{{"stockQty", -3.0}}, "Stock quantity can't be negative."},
      {{{"marginType", "HALF"}}, "Margin type must be one of PERCENT, FLAT."},
      {{{"unlimitedStock", 1}}, "Unlimited stock must be true or false."},
      {{{"expiryDate", "30/06/2025"}}, "Expiry date must be a date in YYYY-MM-DD form."},
      {{{"categoryId", "no-such-category"}}, "The chosen category no longer exists."},
      {{{"vendorId", "no-such-vendor"}}, "The chosen vendor no longer exists."},
      {{{"imageUrl", "data:text/html;base64,PGI+"}}, "Product photo must be an image."},
  };
  for (const auto& c : cases) {
    const Reply reply = server.post("/api/products", productBody("Widget", c.changes), owner);
    EXPECT_EQ(reply.status, 400) << c.changes.dump();
    EXPECT_EQ(reply.error(), c.message) << c.changes.dump();
  }
  const Reply malformed =
      server.send("POST", "/api/products", "{\"name\": ", "application/json", owner);
  EXPECT_EQ(malformed.status, 400);
  EXPECT_TRUE(products().empty());

  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'PRODUCT_CREATED'"), 0);
}

// Sales may drive a count below zero; the products form then sends it back unchanged on save.
TEST_F(Catalogue, AnOversoldProductCanStillBeSavedAndMoneyIsKeptInHundredths) {
  const json made = create(
      productBody("Widget", {{"stockQty", 1.0}, {"sellingPrice", 19.999}, {"costPrice", 12.3456}}));
  EXPECT_EQ(made["sellingPrice"], 20.0);
  EXPECT_EQ(made["costPrice"], 12.35);
  const std::string path = "/api/products/" + made["id"].get<std::string>();
  ASSERT_EQ(server
                .post("/api/sales",
                      {{"items", {{{"productId", made["id"]}, {"quantity", 3}}}},
                       {"paymentMethod", "CARD"}},
                      owner)
                .status,
            201);

  const Reply saved = server.put(path, productBody("Widget renamed", {{"stockQty", -2.0}}), owner);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json["product"]["stockQty"], -2.0);
  EXPECT_EQ(saved.json["product"]["name"], "Widget renamed");

  const Reply typed = server.put(path, productBody("Widget", {{"stockQty", -5.0}}), owner);
  EXPECT_EQ(typed.status, 400);
  EXPECT_EQ(typed.error(), "Stock quantity can't be negative.");
  EXPECT_EQ(server.put(path, productBody("Widget", {{"stockQty", 4.0}}), owner).status, 200);

  const Reply rule = server.post(
      "/api/discounts",
      {{"name", "Odd"}, {"minAmount", 99.999}, {"discountType", "FLAT"}, {"discountValue", 5.678}},
      owner);
  ASSERT_EQ(rule.status, 201) << rule.body;
  EXPECT_EQ(rule.json["rule"]["minAmount"], 100.0);
  EXPECT_EQ(rule.json["rule"]["discountValue"], 5.68);
}

TEST_F(Catalogue, CategoriesAreUniqueIgnoringCaseAndDeletingLeavesProductsUncategorised) {
  const Reply made = server.post("/api/categories", {{"name", " Snacks "}}, owner);
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.json["category"]["name"], "Snacks");
  EXPECT_EQ(server.post("/api/categories", {{"name", "SNACKS"}}, owner).status, 409);
  EXPECT_EQ(server.post("/api/categories", {{"name", ""}}, owner).status, 400);

  const std::string id = made.json["category"]["id"];
  const json product = create(productBody("Crisps", {{"categoryId", id}}));
  EXPECT_EQ(product["category"]["name"], "Snacks");

  EXPECT_EQ(server.del("/api/categories/" + id, owner).status, 200);
  EXPECT_EQ(server.del("/api/categories/" + id, owner).status, 404);
  const json after = products();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0]["categoryId"].is_null());
  EXPECT_TRUE(after[0]["category"].is_null());
  EXPECT_TRUE(server.get("/api/categories", owner).json["categories"].empty());
}

TEST_F(Catalogue, DeletingAVendorUnlinksItsProducts) {
  const Reply made = server.post("/api/vendors", {{"name", "  "}}, owner);
  EXPECT_EQ(made.status, 400);
  EXPECT_EQ(made.error(), "Vendor name is required.");

  const json vendor =
      server.post("/api/vendors", {{"name", "Acme"}, {"email", "a@acme.test"}}, owner)
          .json["vendor"];
  EXPECT_EQ(vendor["email"], "a@acme.test");
  EXPECT_TRUE(vendor["phone"].is_null());
  create(productBody("Bolt", {{"vendorId", vendor["id"]}}));

  EXPECT_EQ(server.del("/api/vendors/" + vendor["id"].get<std::string>(), owner).status, 200);
  EXPECT_TRUE(products()[0]["vendorId"].is_null());
  EXPECT_TRUE(server.get("/api/vendors", owner).json["vendors"].empty());
}

TEST_F(Catalogue, LowStockListsTrackedProductsAtOrBelowTheirThreshold) {
  create(productBody("At threshold", {{"stockQty", 5.0}, {"lowStockThreshold", 5.0}}));
  create(productBody("Below", {{"stockQty", 1.0}, {"lowStockThreshold", 5.0}}));
  create(productBody("Plenty", {{"stockQty", 6.0}, {"lowStockThreshold", 5.0}}));
  create(productBody("Untracked", {{"stockQty", 0.0}, {"unlimitedStock", true}}));

  const json low = server.get("/api/products/low-stock", owner).json["products"];
  ASSERT_EQ(low.size(), 2u);
  EXPECT_EQ(low[0]["name"], "At threshold");
  EXPECT_EQ(low[1]["name"], "Below");
}

TEST_F(Catalogue, ChangesAndMissingReportsAreLogged) {
  const std::string cashier = server.signIn("FRONT_DESK").token;
  EXPECT_EQ(server.post("/api/products/report-missing", {{"barcode", "777123"}}, cashier).status,
            200);
  EXPECT_EQ(server.post("/api/products/report-missing", {{"barcode", " "}}, cashier).status, 400);
  const json product = create(productBody("Logged"));
  EXPECT_EQ(server.del("/api/products/" + product["id"].get<std::string>(), owner).status, 200);

  DbPeek db(server.dbPath());
  EXPECT_EQ(db.text("SELECT metadata FROM activity_log WHERE action = 'MISSING_PRODUCT_REPORTED'"),
            "Barcode 777123");
  EXPECT_EQ(
      db.text("SELECT terminal_id FROM activity_log WHERE action = 'MISSING_PRODUCT_REPORTED'"),
      "test-terminal");
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action IN ('PRODUCT_CREATED', "
                     "'PRODUCT_DELETED') AND metadata = 'Logged'"),
            2);
}

TEST_F(Catalogue, DiscountRulesValidateAndUpdateAcceptsAnySubset) {
  struct Case {
    json body;
    std::string message;
  };
  const std::vector<Case> refused = {
      {{{"name", ""}, {"minAmount", 0}, {"discountType", "PERCENT"}, {"discountValue", 5}},
       "Discount rule name is required."},
      {{{"name", "R"}, {"minAmount", -1}, {"discountType", "PERCENT"}, {"discountValue", 5}},
       "Minimum spend can't be negative."},
      {{{"name", "R"}, {"minAmount", 0}, {"discountType", "PERCENT"}, {"discountValue", 0}},
       "Discount value must be greater than 0."},
      {{{"name", "R"}, {"minAmount", 0}, {"discountType", "HALF"}, {"discountValue", 5}},
       "Discount type must be one of PERCENT, FLAT."},
  };
  for (const auto& c : refused) {
    const Reply reply = server.post("/api/discounts", c.body, owner);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.message);
  }

  const Reply made = server.post("/api/discounts",
                                 {{"name", "Bulk buyer discount"},
                                  {"minAmount", 20000.0},
                                  {"discountType", "PERCENT"},
                                  {"discountValue", 10.0},
                                  {"active", true}},
                                 owner);
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string path = "/api/discounts/" + made.json["rule"]["id"].get<std::string>();

  const Reply disabled = server.put(path, {{"active", false}}, owner);
  ASSERT_EQ(disabled.status, 200);
  EXPECT_EQ(disabled.json["rule"]["active"], false);
  EXPECT_EQ(disabled.json["rule"]["name"], "Bulk buyer discount");
  EXPECT_EQ(disabled.json["rule"]["discountValue"], 10.0);

  const Reply retyped =
      server.put(path, {{"discountType", "FLAT"}, {"discountValue", 500.0}}, owner);
  EXPECT_EQ(retyped.json["rule"]["discountType"], "FLAT");
  EXPECT_EQ(retyped.json["rule"]["active"], false);
  EXPECT_EQ(server.put(path, {{"discountValue", -2.0}}, owner).status, 400);

  const json rules = server.get("/api/discounts", owner).json["rules"];
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]["discountValue"], 500.0);
  EXPECT_EQ(server.del(path, owner).status, 200);
  EXPECT_EQ(server.put(path, {{"active", true}}, owner).status, 404);
}

TEST_F(Catalogue, RolesReachOnlyTheirRoutes) {
  const std::string frontDesk = server.signIn("FRONT_DESK").token;
  const std::string dataEntry = server.signIn("DATA_ENTRY").token;
  const std::string supervisor = server.signIn("SUPERVISOR").token;
  const std::string admin = server.signIn("ADMIN").token;
  const json product = create(productBody("Shared", {{"barcode", "42"}}));
  const std::string productPath = "/api/products/" + product["id"].get<std::string>();

  struct Case {
    std::string method, path, token;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", "/api/products", frontDesk, 200},
      {"GET", "/api/products/barcode/42", frontDesk, 200},
      {"GET", "/api/categories", frontDesk, 200},
      {"POST", "/api/products", frontDesk, 403},
      {"POST", "/api/categories", frontDesk, 403},
      {"GET", "/api/vendors", frontDesk, 403},
      {"POST", "/api/products", dataEntry, 201},
      {"PUT", productPath, dataEntry, 200},
      {"DELETE", productPath, dataEntry, 403},
      {"GET", "/api/vendors", dataEntry, 200},
      {"POST", "/api/vendors", dataEntry, 403},
      {"POST", "/api/vendors", supervisor, 201},
      {"GET", "/api/discounts", supervisor, 403},
      {"DELETE", productPath, admin, 403},
      {"GET", "/api/discounts", admin, 200},
      {"GET", "/api/products", "", 401},
  };
  int n = 0;
  for (const auto& c : cases) {
    json body = {{"name", "Made " + std::to_string(++n)}};
    if (c.path == "/api/products") body = productBody("Made " + std::to_string(n));
    const Reply reply = c.method == "GET"    ? server.get(c.path, c.token)
                        : c.method == "POST" ? server.post(c.path, body, c.token)
                        : c.method == "PUT"  ? server.put(c.path, body, c.token)
                                             : server.del(c.path, c.token);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << reply.body;
  }
  EXPECT_EQ(server.post("/api/categories", {{"name", "Tools"}}, dataEntry).status, 201);
  const std::string categoryId = server.get("/api/categories", owner).json["categories"][0]["id"];
  EXPECT_EQ(server.del("/api/categories/" + categoryId, supervisor).status, 403);
  EXPECT_EQ(server.del("/api/categories/" + categoryId, admin).status, 200);
}

}  // namespace

// ---- streamed list and catalogue deltas ----

namespace {

// Products keyed by id, for comparing lists whatever their order.
std::map<std::string, json> byId(const json& list) {
  std::map<std::string, json> out;
  for (const json& product : list) out[product["id"].get<std::string>()] = product;
  return out;
}

}  // namespace

TEST_F(Catalogue, StreamedListIsTheSameTextAndRecordsAsSingleProductAnswers) {
  const json category = server.post("/api/categories", {{"name", "Dairy"}}, owner).json["category"];
  const json vendor =
      server.post("/api/vendors", {{"name", "Farm \"North\""}}, owner).json["vendor"];
  create(productBody("Plain", {{"barcode", "111"}}));
  create(productBody("Crème brûlée ₦ \"quoted\" back\\slash\ttab", {{"barcode", "222"},
                                                                    {"categoryId", category["id"]},
                                                                    {"vendorId", vendor["id"]},
                                                                    {"marginType", "PERCENT"},
                                                                    {"marginValue", 12.5},
                                                                    {"costPrice", 0.1},
                                                                    {"sellingPrice", 1e7},
                                                                    {"stockQty", 0.0},
                                                                    {"expiryDate", "2027-01-31"},
                                                                    {"batchNumber", "B-1"},
                                                                    {"prescriptionOnly", true},
                                                                    {"unlimitedStock", true}}));
  // Enough rows to span several chunks.
  ASSERT_EQ(orvanta::test::runSql(
                server.dbPath(),
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                "INSERT INTO products (id, name, name_key, batch_number, stock_qty, created_at, "
                "updated_at) SELECT 'filler-' || i, 'Filler ' || i, 'filler ' || i, "
                "'" +
                    std::string(2000, 'x') +
                    "', i * 0.25, '2026-01-01T00:00:00', "
                    "'2026-01-01T00:00:00' FROM n")
                .error,
            "");

  const Reply list = server.get("/api/products", owner);
  ASSERT_EQ(list.status, 200) << list.body;
  // Byte for byte what the JSON library writes for the same values.
  EXPECT_EQ(list.body, list.json.dump(-1, ' ', false, json::error_handler_t::replace));
  ASSERT_EQ(list.json["products"].size(), 152u);
  EXPECT_TRUE(list.json["version"].is_number_integer());
  for (const char* code : {"111", "222"}) {
    const json single = server.get(std::string("/api/products/barcode/") + code, owner).json;
    EXPECT_EQ(byId(list.json["products"])[single["product"]["id"].get<std::string>()],
              single["product"])
        << code;
  }

  // Compressed when asked, same records.
  auto client = server.client();
  client->set_decompress(true);
  const auto zipped = client->Get(
      "/api/products", {{"Authorization", "Bearer " + owner}, {"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(zipped);
  EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(json::parse(zipped->body), list.json);
}

TEST_F(Catalogue, DeltasCarryEveryKindOfChangeAndMatchAFullReload) {
  const json category =
      server.post("/api/categories", {{"name", "Snacks"}}, owner).json["category"];
  const json kept = create(productBody("Kept", {{"categoryId", category["id"]}}));
  const json edited = create(productBody("Edited"));
  const json doomed = create(productBody("Doomed"));
  const json sold = create(productBody("Sold"));
  create(productBody("Untouched"));

  const Reply first = server.get("/api/products", owner);
  json held = first.json["products"];
  long long version = first.json["version"].get<long long>();

  // Applies a delta to the held list the way a till would.
  const auto applyDelta = [&](const json& delta) {
    std::map<std::string, json> products = byId(held);
    for (const json& id : delta["removed"]) products.erase(id.get<std::string>());
    for (const json& product : delta["products"])
      products[product["id"].get<std::string>()] = product;
    held = json::array();
    for (auto& [id, product] : products) held.push_back(product);
    version = delta["version"].get<long long>();
  };
  const auto deltaSince = [&](long long since) {
    const Reply reply = server.get("/api/products?since=" + std::to_string(since), owner);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["since"], since);
    EXPECT_TRUE(reply.json["removed"].is_array());
    return reply.json;
  };

  // Nothing changed: an empty delta at the same version.
  json delta = deltaSince(version);
  EXPECT_TRUE(delta["products"].empty());
  EXPECT_TRUE(delta["removed"].empty());
  EXPECT_EQ(delta["version"], version);

  ASSERT_EQ(
      server
          .put("/api/products/" + edited["id"].get<std::string>(), {{"sellingPrice", 999.0}}, owner)
          .status,
      200);
  ASSERT_EQ(server.del("/api/products/" + doomed["id"].get<std::string>(), owner).status, 200);
  const Reply sale = server.post(
      "/api/sales",
      {{"items", {{{"productId", sold["id"]}, {"quantity", 3}}}}, {"paymentMethod", "CARD"}},
      owner);
  ASSERT_EQ(sale.status, 201) << sale.body;
  ASSERT_EQ(server.del("/api/categories/" + category["id"].get<std::string>(), owner).status, 200);
  const json added = create(productBody("Added"));
  const json gone = create(productBody("Briefly"));
  ASSERT_EQ(server.del("/api/products/" + gone["id"].get<std::string>(), owner).status, 200);

  delta = deltaSince(version);
  std::set<std::string> changed;
  for (const json& product : delta["products"]) changed.insert(product["id"].get<std::string>());
  EXPECT_EQ(changed, (std::set<std::string>{kept["id"], edited["id"], sold["id"], added["id"]}));
  std::set<std::string> removed;
  for (const json& id : delta["removed"]) removed.insert(id.get<std::string>());
  EXPECT_EQ(removed, (std::set<std::string>{doomed["id"], gone["id"]}));
  EXPECT_GT(delta["version"].get<long long>(), version);
  applyDelta(delta);
  EXPECT_EQ(byId(held), byId(products()));

  // A voided sale puts stock back, which is a change too.
  ASSERT_EQ(server
                .post("/api/sales/" + sale.json["sale"]["id"].get<std::string>() + "/void",
                      json{{"reason", "Rung up twice"}}, owner)
                .status,
            200);
  delta = deltaSince(version);
  ASSERT_EQ(delta["products"].size(), 1u);
  EXPECT_EQ(delta["products"][0]["stockQty"], 10.0);
  applyDelta(delta);
  EXPECT_EQ(byId(held), byId(products()));

  // A version this server never reached gets the full list; a malformed one is refused.
  const Reply ahead = server.get("/api/products?since=" + std::to_string(version + 1000), owner);
  EXPECT_FALSE(ahead.json.contains("removed"));
  EXPECT_EQ(byId(ahead.json["products"]), byId(held));
  for (const char* bad : {"abc", "-1", "1x", ""}) {
    EXPECT_EQ(server.get(std::string("/api/products?since=") + bad, owner).status, 400) << bad;
  }
}

TEST_F(Catalogue, ADatabaseWithAChangeTableKeepsItsDeltasWhenUpgraded) {
  const json kept = create(productBody("Kept"));
  const json changed = create(productBody("Changed"));
  const json doomed = create(productBody("Doomed"));
  const long long version = server.get("/api/products", owner).json["version"].get<long long>();
  ASSERT_EQ(
      server
          .put("/api/products/" + changed["id"].get<std::string>(), {{"sellingPrice", 7.0}}, owner)
          .status,
      200);
  ASSERT_EQ(server.del("/api/products/" + doomed["id"].get<std::string>(), owner).status, 200);

  // The same history as an older schema kept it: one row per product in a change table.
  {
    const bool pg = server.onPostgres();
    DbPeek db(server.dbPath());
    for (const char* trigger : {"products_changed_insert", "products_changed_update",
                                "products_changed_delete", "products_outbox_update"}) {
      db.exec(std::string("DROP TRIGGER ") + trigger + (pg ? " ON products" : ""));
    }
    if (pg) {
      db.exec("DROP FUNCTION products_stamp_version()");
      db.exec("DROP FUNCTION products_removed()");
    }
    db.exec("DROP INDEX products_catalogue_version");
    db.exec(
        "CREATE TABLE catalogue_changes (product_id TEXT PRIMARY KEY, version BIGINT NOT NULL, "
        "removed INTEGER NOT NULL)");
    db.exec(
        "INSERT INTO catalogue_changes (product_id, version, removed) "
        "SELECT id, catalogue_version, 0 FROM products WHERE catalogue_version > 0");
    db.exec(
        "INSERT INTO catalogue_changes (product_id, version, removed) "
        "SELECT product_id, version, 1 FROM catalogue_removals");
    db.exec("DROP TABLE catalogue_removals");
    db.exec("ALTER TABLE products DROP COLUMN catalogue_version");
    // Stand-ins for the triggers of that schema, which the upgrade replaces.
    if (pg) {
      db.exec(
          "CREATE FUNCTION products_changed() RETURNS trigger LANGUAGE plpgsql AS $$ "
          "BEGIN RETURN NULL; END $$");
    }
    for (const char* op : {"insert", "update", "delete"}) {
      const std::string name = std::string("products_changed_") + op;
      db.exec(pg ? "CREATE TRIGGER " + name + " AFTER " + op +
                       " ON products FOR EACH ROW EXECUTE FUNCTION products_changed()"
                 : "CREATE TRIGGER " + name + " AFTER " + op + " ON products BEGIN SELECT 1; END");
    }
    db.exec(pg ? "CREATE TRIGGER products_outbox_update AFTER UPDATE ON products FOR EACH ROW "
                 "EXECUTE FUNCTION sync_outbox_record('id')"
               : "CREATE TRIGGER products_outbox_update AFTER UPDATE ON products BEGIN SELECT 1; "
                 "END");
    db.exec("DELETE FROM schema_migrations WHERE version IN (10, 11)");
  }
  ASSERT_NO_FATAL_FAILURE(upgradeAndSignIn());

  const auto idsOf = [](const json& list) {
    std::set<std::string> ids;
    for (const json& item : list) {
      ids.insert((item.is_string() ? item : item["id"]).get<std::string>());
    }
    return ids;
  };
  Reply delta = server.get("/api/products?since=" + std::to_string(version), owner);
  ASSERT_EQ(delta.status, 200) << delta.body;
  EXPECT_EQ(idsOf(delta.json["products"]), std::set<std::string>{changed["id"]});
  EXPECT_EQ(idsOf(delta.json["removed"]), std::set<std::string>{doomed["id"]});

  // Changes after the upgrade are recorded as before.
  const long long upgraded = delta.json["version"].get<long long>();
  ASSERT_EQ(server.put("/api/products/" + kept["id"].get<std::string>(), {{"stockQty", 3.0}}, owner)
                .status,
            200);
  delta = server.get("/api/products?since=" + std::to_string(upgraded), owner);
  EXPECT_EQ(idsOf(delta.json["products"]), std::set<std::string>{kept["id"]});
  EXPECT_TRUE(delta.json["removed"].empty());
}

namespace {

// The resident memory of a process in KiB, from /proc (Linux).
long long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  ADD_FAILURE() << "no VmRSS for " << pid;
  return 0;
}

TEST_F(Catalogue, RepeatedLargeListsDoNotGrowTheServersMemory) {
  // 4,000 products with a 2 KB picture each: an answer of about 10 MiB.
  const bool pg = server.onPostgres();
  const std::string id = pg ? "'00000000-0000-4000-8000-' || lpad(i::text, 12, '0')"
                            : "printf('00000000-0000-4000-8000-%012d', i)";
  // Random, so that neither engine can store it compressed.
  const std::string picture =
      pg ? "(SELECT string_agg(md5(random()::text || g || n.i), '') FROM generate_series(1, 63) g)"
         : "hex(randomblob(1000))";
  DbPeek(server.dbPath())
      .exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
          "INSERT INTO products (id, barcode, name, name_key, cost_price, selling_price, "
          "stock_qty, low_stock_threshold, unlimited_stock, image_url, created_at, updated_at) "
          "SELECT " +
          id +
          ", 'B' || i, 'Product ' || i, 'product ' || i, 1, 2, 10, 1, 0, "
          "'data:image/png;base64,' || " +
          picture + ", '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000' FROM n");
  const auto list = [&] {
    // A new connection each time, as tills do, so every worker thread of the server gets some.
    auto client = server.client();
    client->set_read_timeout(300);
    const auto reply = client->Get("/api/products", {{"Authorization", "Bearer " + owner}});
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? static_cast<long long>(reply->body.size()) : 0LL;
  };
  const long long answerKiB = list() / 1024;
  ASSERT_GT(answerKiB, 8 * 1024);
  for (int i = 0; i < 4; ++i) list();
  const long long settled = residentKiB(server.pid());
  for (int i = 0; i < 12; ++i) list();
  // An answer built in memory and kept by the allocator grows the server by about its size
  // per list; streamed, the server stays where it was.
  EXPECT_LT(residentKiB(server.pid()) - settled, answerKiB / 2)
      << "settled at " << settled << " KiB, answer " << answerKiB << " KiB";
}

}  // namespace
