#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/api_client.h"
#include "api/catalogue_answer.h"
#include "models/record_error.h"
#include "support/run_task.h"
#include "support/scripted_server.h"

namespace {

using Json = nlohmann::json;
using test_support::runTask;
using test_support::ScriptedReply;
using test_support::ScriptedServer;

class ApiClientTest : public testing::Test {
 protected:
  // The server outlives the client so the client's open connections close first.
  ScriptedServer server;
  ApiClient api{"till-123456", QStringLiteral("tok-1"), server.baseUrl()};
};

// Runs `call` expecting an ApiException and returns it.
template <typename T>
ApiException refusalOf(QCoro::Task<T> call) {
  try {
    runTask(std::move(call));
  } catch (const ApiException& refusal) {
    return refusal;
  }
  ADD_FAILURE() << "no ApiException";
  return ApiException("none");
}

struct Route {
  const char* label;
  std::function<QCoro::Task<Json>(ApiClient&)> call;
  const char* method;
  const char* target;
  std::optional<Json> body;  // none: the request carries no body
};

TEST_F(ApiClientTest, EveryOperationUsesItsMethodTargetAndBody) {
  const Json body = {{"qty", 3}, {"amount", 1500.0}, {"note", "Café"}};
  const std::vector<Route> routes = {
      {"login", [&](ApiClient& c) { return c.login(body); }, "POST", "/api/auth/login", body},
      {"logout", [](ApiClient& c) { return c.logout(); }, "POST", "/api/auth/logout", {}},
      {"me", [](ApiClient& c) { return c.me(); }, "GET", "/api/auth/me", {}},
      {"superAdminPresence",
       [](ApiClient& c) { return c.superAdminPresence(); },
       "GET",
       "/api/auth/superadmin-presence",
       {}},
      {"setupStatus", [](ApiClient& c) { return c.setupStatus(); }, "GET", "/api/setup/status", {}},
      {"runSetup", [&](ApiClient& c) { return c.runSetup(body); }, "POST", "/api/setup", body},
      {"getSettings", [](ApiClient& c) { return c.getSettings(); }, "GET", "/api/settings", {}},
      {"updateSettings", [&](ApiClient& c) { return c.updateSettings(body); }, "PUT",
       "/api/settings", body},
      {"syncNow", [](ApiClient& c) { return c.syncNow(); }, "POST", "/api/settings/sync-now", {}},
      {"listCategories",
       [](ApiClient& c) { return c.listCategories(); },
       "GET",
       "/api/categories",
       {}},
      {"createCategory", [](ApiClient& c) { return c.createCategory("Drinks"); }, "POST",
       "/api/categories", Json{{"name", "Drinks"}}},
      {"deleteCategory",
       [](ApiClient& c) { return c.deleteCategory("c1"); },
       "DELETE",
       "/api/categories/c1",
       {}},
      {"listProducts", [](ApiClient& c) { return c.listProducts(); }, "GET", "/api/products", {}},
      {"createProduct", [&](ApiClient& c) { return c.createProduct(body); }, "POST",
       "/api/products", body},
      {"updateProduct", [&](ApiClient& c) { return c.updateProduct("p1", body); }, "PUT",
       "/api/products/p1", body},
      {"deleteProduct",
       [](ApiClient& c) { return c.deleteProduct("p1"); },
       "DELETE",
       "/api/products/p1",
       {}},
      {"lookupBarcode",
       [](ApiClient& c) { return c.lookupBarcode("590 12/3é"); },
       "GET",
       "/api/products/barcode/590%2012%2F3%C3%A9",
       {}},
      {"lowStockProducts",
       [](ApiClient& c) { return c.lowStockProducts(); },
       "GET",
       "/api/products/low-stock",
       {}},
      {"reportMissingProduct", [](ApiClient& c) { return c.reportMissingProduct("4006381333931"); },
       "POST", "/api/products/report-missing", Json{{"barcode", "4006381333931"}}},
      {"listVendors", [](ApiClient& c) { return c.listVendors(); }, "GET", "/api/vendors", {}},
      {"createVendor", [&](ApiClient& c) { return c.createVendor(body); }, "POST", "/api/vendors",
       body},
      {"deleteVendor",
       [](ApiClient& c) { return c.deleteVendor("v1"); },
       "DELETE",
       "/api/vendors/v1",
       {}},
      {"listDiscounts",
       [](ApiClient& c) { return c.listDiscounts(); },
       "GET",
       "/api/discounts",
       {}},
      {"createDiscount", [&](ApiClient& c) { return c.createDiscount(body); }, "POST",
       "/api/discounts", body},
      {"updateDiscount", [&](ApiClient& c) { return c.updateDiscount("d1", body); }, "PUT",
       "/api/discounts/d1", body},
      {"deleteDiscount",
       [](ApiClient& c) { return c.deleteDiscount("d1"); },
       "DELETE",
       "/api/discounts/d1",
       {}},
      {"stockMovements all",
       [](ApiClient& c) { return c.stockMovements("p1"); },
       "GET",
       "/api/products/p1/stock-movements",
       {}},
      {"stockMovements from only",
       [](ApiClient& c) { return c.stockMovements("p1", "2027-01-01", ""); },
       "GET",
       "/api/products/p1/stock-movements?from=2027-01-01",
       {}},
      {"stockMovements range",
       [](ApiClient& c) { return c.stockMovements("p1", "2027-01-01", "2027-01-31"); },
       "GET",
       "/api/products/p1/stock-movements?from=2027-01-01&to=2027-01-31",
       {}},
      {"adjustStock", [&](ApiClient& c) { return c.adjustStock(body); }, "POST",
       "/api/stock/adjustments", body},
      {"receiveDelivery", [&](ApiClient& c) { return c.receiveDelivery(body); }, "POST",
       "/api/stock/deliveries", body},
      {"listDeliveries",
       [](ApiClient& c) { return c.listDeliveries(); },
       "GET",
       "/api/stock/deliveries",
       {}},
      {"getDelivery",
       [](ApiClient& c) { return c.getDelivery("v1"); },
       "GET",
       "/api/stock/deliveries/v1",
       {}},
      {"startCount", [&](ApiClient& c) { return c.startCount(body); }, "POST", "/api/stock/counts",
       body},
      {"listCounts", [](ApiClient& c) { return c.listCounts(); }, "GET", "/api/stock/counts", {}},
      {"getCount",
       [](ApiClient& c) { return c.getCount("k1"); },
       "GET",
       "/api/stock/counts/k1",
       {}},
      {"enterCounted", [&](ApiClient& c) { return c.enterCounted("k1", body); }, "PUT",
       "/api/stock/counts/k1/lines", body},
      {"postCount",
       [](ApiClient& c) { return c.postCount("k1"); },
       "POST",
       "/api/stock/counts/k1/post",
       {}},
      {"createSale", [&](ApiClient& c) { return c.createSale(body); }, "POST", "/api/sales", body},
      {"listSales all", [](ApiClient& c) { return c.listSales(); }, "GET", "/api/sales", {}},
      {"listSales empty texts",
       [](ApiClient& c) { return c.listSales("", ""); },
       "GET",
       "/api/sales",
       {}},
      {"listSales from",
       [](ApiClient& c) { return c.listSales("2024-03-01", std::nullopt); },
       "GET",
       "/api/sales?from=2024-03-01",
       {}},
      {"listSales to",
       [](ApiClient& c) { return c.listSales("", "2024-03-31"); },
       "GET",
       "/api/sales?to=2024-03-31",
       {}},
      {"listSales both",
       [](ApiClient& c) { return c.listSales("2024-03-01", "2024-03-31"); },
       "GET",
       "/api/sales?from=2024-03-01&to=2024-03-31",
       {}},
      {"zReport", [](ApiClient& c) { return c.zReport(); }, "GET", "/api/sales/z-report", {}},
      {"voidSale", [](ApiClient& c) { return c.voidSale("s1", QStringLiteral("Rung up twice")); },
       "POST", "/api/sales/s1/void", Json{{"reason", "Rung up twice"}}},
      {"listHeldSales",
       [](ApiClient& c) { return c.listHeldSales(); },
       "GET",
       "/api/held-sales",
       {}},
      {"holdSale", [&](ApiClient& c) { return c.holdSale(body); }, "POST", "/api/held-sales", body},
      {"discardHeldSale",
       [](ApiClient& c) { return c.discardHeldSale("h1"); },
       "DELETE",
       "/api/held-sales/h1",
       {}},
      {"listPrinters", [](ApiClient& c) { return c.listPrinters(); }, "GET", "/api/printers", {}},
      {"createPrinter", [&](ApiClient& c) { return c.createPrinter(body); }, "POST",
       "/api/printers", body},
      {"updatePrinter", [&](ApiClient& c) { return c.updatePrinter("pr1", body); }, "PUT",
       "/api/printers/pr1", body},
      {"deletePrinter",
       [](ApiClient& c) { return c.deletePrinter("pr1"); },
       "DELETE",
       "/api/printers/pr1",
       {}},
      {"testPrinter",
       [](ApiClient& c) { return c.testPrinter("pr1"); },
       "POST",
       "/api/printers/pr1/test",
       {}},
      {"listStaff", [](ApiClient& c) { return c.listStaff(); }, "GET", "/api/staff", {}},
      {"createStaff", [&](ApiClient& c) { return c.createStaff(body); }, "POST", "/api/staff",
       body},
      {"updateStaff", [&](ApiClient& c) { return c.updateStaff("u1", body); }, "PUT",
       "/api/staff/u1", body},
      {"deleteStaff",
       [](ApiClient& c) { return c.deleteStaff("u1"); },
       "DELETE",
       "/api/staff/u1",
       {}},
      {"getStaffProfile",
       [](ApiClient& c) { return c.getStaffProfile("u1"); },
       "GET",
       "/api/payroll/profile/u1",
       {}},
      {"updateStaffProfile", [&](ApiClient& c) { return c.updateStaffProfile("u1", body); }, "PUT",
       "/api/payroll/profile/u1", body},
      {"listStaffPayments",
       [](ApiClient& c) { return c.listStaffPayments("u1"); },
       "GET",
       "/api/payroll/payments/u1",
       {}},
      {"recordStaffPayment", [&](ApiClient& c) { return c.recordStaffPayment(body); }, "POST",
       "/api/payroll/payments", body},
      {"listAttendance",
       [](ApiClient& c) { return c.listAttendance(); },
       "GET",
       "/api/attendance",
       {}},
      {"scanAttendance", [](ApiClient& c) { return c.scanAttendance("ST-0007"); }, "POST",
       "/api/attendance/scan", Json{{"staffCode", "ST-0007"}}},
      {"getAttendancePolicy",
       [](ApiClient& c) { return c.getAttendancePolicy(); },
       "GET",
       "/api/attendance/policy",
       {}},
      {"updateAttendancePolicy", [&](ApiClient& c) { return c.updateAttendancePolicy(body); },
       "PUT", "/api/attendance/policy", body},
      {"attendanceReport",
       [](ApiClient& c) { return c.attendanceReport("2024-03"); },
       "GET",
       "/api/attendance/report?month=2024-03",
       {}},
      {"listRooms", [](ApiClient& c) { return c.listRooms(); }, "GET", "/api/rooms", {}},
      {"createRoom", [&](ApiClient& c) { return c.createRoom(body); }, "POST", "/api/rooms", body},
      {"updateRoom", [&](ApiClient& c) { return c.updateRoom("r1", body); }, "PUT", "/api/rooms/r1",
       body},
      {"deleteRoom",
       [](ApiClient& c) { return c.deleteRoom("r1"); },
       "DELETE",
       "/api/rooms/r1",
       {}},
      {"setRoomStatus", [](ApiClient& c) { return c.setRoomStatus("r1", "CLEANING"); }, "POST",
       "/api/rooms/r1/status", Json{{"status", "CLEANING"}}},
      {"listReservations",
       [](ApiClient& c) { return c.listReservations(); },
       "GET",
       "/api/reservations",
       {}},
      {"createReservation", [&](ApiClient& c) { return c.createReservation(body); }, "POST",
       "/api/reservations", body},
      {"checkInReservation",
       [](ApiClient& c) { return c.checkInReservation("b1"); },
       "POST",
       "/api/reservations/b1/check-in",
       {}},
      {"checkOutReservation",
       [](ApiClient& c) { return c.checkOutReservation("b1"); },
       "POST",
       "/api/reservations/b1/check-out",
       {}},
      {"cancelReservation",
       [](ApiClient& c) { return c.cancelReservation("b1"); },
       "POST",
       "/api/reservations/b1/cancel",
       {}},
      {"analyticsOverview",
       [](ApiClient& c) { return c.analyticsOverview(); },
       "GET",
       "/api/analytics/overview",
       {}},
      {"analyticsProducts",
       [](ApiClient& c) { return c.analyticsProducts(); },
       "GET",
       "/api/analytics/products?days=30",
       {}},
      {"activityLog both empty",
       [](ApiClient& c) { return c.activityLog("", ""); },
       "GET",
       "/api/activity-log",
       {}},
      {"activityLog actor only",
       [](ApiClient& c) { return c.activityLog("", "Ann & Bo+1=x"); },
       "GET",
       "/api/activity-log?actorName=Ann%20%26%20Bo%2B1%3Dx",
       {}},
      {"activityLog action only",
       [](ApiClient& c) { return c.activityLog("LOGIN", ""); },
       "GET",
       "/api/activity-log?action=LOGIN",
       {}},
      {"activityLog both",
       [](ApiClient& c) { return c.activityLog("SALE", "Ann"); },
       "GET",
       "/api/activity-log?actorName=Ann&action=SALE",
       {}},
  };

  for (const Route& route : routes) {
    SCOPED_TRACE(route.label);
    server.forget();
    EXPECT_EQ(runTask(route.call(api)), Json::object());
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, route.method);
    EXPECT_EQ(seen[0].target, route.target);
    EXPECT_EQ(seen[0].body, route.body ? route.body->dump() : std::string());
  }
}

TEST_F(ApiClientTest, QueryValuesArriveDecodedAsTyped) {
  runTask(api.activityLog("VOID", "Ann & Bo+1=x é"));
  const auto request = server.last();
  httplib::Params params;
  httplib::detail::parse_query_text(request.target.substr(request.target.find('?') + 1), params);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params.find("actorName")->second, "Ann & Bo+1=x é");
  EXPECT_EQ(params.find("action")->second, "VOID");
}

TEST_F(ApiClientTest, SendsIdentityAndTokenOnlyWhileSignedIn) {
  runTask(api.listProducts());
  auto request = server.last();
  EXPECT_EQ(request.header("x-terminal-id"), "till-123456");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(request.header("Content-Type"), "application/json");

  api.clearToken();
  runTask(api.logout());
  request = server.last();
  EXPECT_FALSE(request.hasHeader("Authorization"));
  EXPECT_EQ(request.header("x-terminal-id"), "till-123456");

  api.setToken("tok-2");
  runTask(api.me());
  EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-2");
}

struct AnswerCase {
  const char* label;
  ScriptedReply reply;
  std::optional<Json> result;  // none: the request must be refused
  std::string message;
};

TEST_F(ApiClientTest, ReadsAnswersAndRefusals) {
  const std::vector<AnswerCase> cases = {
      {"204 without body", {204, "", ""}, Json::object(), ""},
      {"object", {200, R"({"n":3,"f":3.0,"s":"x"})"}, Json{{"n", 3}, {"f", 3.0}, {"s", "x"}}, ""},
      {"array", {200, "[1,2]"}, Json::object(), ""},
      {"unreadable", {201, "{oops"}, Json::object(), ""},
      {"html success", {200, "<p>ok</p>", "text/html"}, Json::object(), ""},
      {"error text", {400, R"({"error":"Name is required"})"}, {}, "Name is required"},
      {"html 500", {500, "<html><body>Boom</body></html>", "text/html"}, {}, "Request failed"},
      {"no error member", {401, R"({"message":"nope"})"}, {}, "Request failed"},
      {"non-text error", {409, R"({"error":{"code":1}})"}, {}, "Request failed"},
      {"redirect status", {302, ""}, {}, "Request failed"},
      {"json defaults to UTF-8", {400, "{\"error\":\"Caf\xC3\xA9\"}"}, {}, "Café"},
      {"json with Latin-1 charset",
       {400, "{\"error\":\"Caf\xE9\"}", "application/json; charset=ISO-8859-1"},
       {},
       "Café"},
      {"quoted charset",
       {400, "{\"error\":\"Caf\xC3\xA9\"}", "text/plain; charset=\"utf-8\""},
       {},
       "Café"},
      {"other types default to Latin-1",
       {400, "{\"error\":\"Caf\xC3\xA9\"}", "text/plain"},
       {},
       "CafÃ©"},
  };

  for (const AnswerCase& answer : cases) {
    SCOPED_TRACE(answer.label);
    server.script("GET", "/api/zz", answer.reply);
    if (answer.result) {
      const Json result = runTask(api._req("GET", "/api/zz"));
      EXPECT_EQ(result, *answer.result);
      if (result.contains("f")) {
        EXPECT_TRUE(result["n"].is_number_integer());
        EXPECT_TRUE(result["f"].is_number_float());
      }
    } else {
      const ApiException refusal = refusalOf(api._req("GET", "/api/zz"));
      EXPECT_EQ(refusal.message(), QString::fromUtf8(answer.message.c_str()));
      EXPECT_EQ(refusal.statusCode(), answer.reply.status);
      EXPECT_STREQ(refusal.what(), answer.message.c_str());
    }
  }
}

TEST_F(ApiClientTest, RefusesUnknownMethodsWithoutSending) {
  const ApiException refusal = refusalOf(api._req("PATCH", "/api/products"));
  EXPECT_EQ(refusal.message(), "Unsupported method PATCH");
  EXPECT_EQ(refusal.statusCode(), std::nullopt);
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(ApiClientTest, GetAndDeleteNeverSendABody) {
  runTask(api._req("GET", "/api/a", Json{{"x", 1}}));
  EXPECT_EQ(server.last().body, "");
  runTask(api._req("DELETE", "/api/a", Json{{"x", 1}}));
  EXPECT_EQ(server.last().body, "");
}

TEST_F(ApiClientTest, BarcodeIsOnePathSegmentAndNotFoundIsAnAnswer) {
  const std::string code = "AB 12/3";
  server.script("GET", "/api/products/barcode/" + code, {404, R"({"error":"Not found"})"});
  const Json result = runTask(api.lookupBarcode(QString::fromStdString(code)));
  EXPECT_EQ(result, (Json{{"found", false}, {"barcode", code}}));
  EXPECT_EQ(server.last().target, "/api/products/barcode/AB%2012%2F3");

  server.script("GET", "/api/products/barcode/42", {200, R"({"found":true,"product":{}})"});
  EXPECT_EQ(runTask(api.lookupBarcode("42"))["found"], true);

  server.script("GET", "/api/products/barcode/43", {500, R"({"error":"Database busy"})"});
  const ApiException refusal = refusalOf(api.lookupBarcode("43"));
  EXPECT_EQ(refusal.message(), "Database busy");
  EXPECT_EQ(refusal.statusCode(), 500);
}

TEST_F(ApiClientTest, BinaryDownloadsReturnRawBytes) {
  const std::string pdf("%PDF-1.4\n\0\xFF\xFE binary", 19);
  server.script("GET", "/api/backup/export", {200, pdf, "application/octet-stream"});
  server.script("GET", "/api/payroll/id-card/u1", {200, pdf, "application/pdf"});
  server.script("GET", "/api/analytics/export.pdf", {200, pdf, "application/pdf"});
  server.script("GET", "/api/stock/deliveries/v1/pdf", {200, pdf, "application/pdf"});
  const QByteArray expected = QByteArray::fromStdString(pdf);

  EXPECT_EQ(runTask(api.exportDatabase()), expected);
  EXPECT_EQ(server.last().target, "/api/backup/export");
  EXPECT_EQ(runTask(api.downloadIdCard("u1")), expected);
  EXPECT_EQ(server.last().target, "/api/payroll/id-card/u1");
  EXPECT_EQ(runTask(api.analyticsExportPdf()), expected);
  EXPECT_EQ(server.last().target, "/api/analytics/export.pdf?days=30");
  EXPECT_EQ(runTask(api.deliveryPdf("v1")), expected);
  EXPECT_EQ(server.last().target, "/api/stock/deliveries/v1/pdf");
  EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-1");
}

TEST_F(ApiClientTest, BinaryDownloadsFailWithTheirOwnMessages) {
  // The backend's own error text is not used for these.
  const ScriptedReply refused{403, R"({"error":"Forbidden"})"};
  server.script("GET", "/api/backup/export", refused);
  server.script("GET", "/api/payroll/id-card/u9", {404, ""});
  server.script("GET", "/api/analytics/export.pdf", {500, "<html></html>", "text/html"});

  ApiException refusal = refusalOf(api.exportDatabase());
  EXPECT_EQ(refusal.message(), "Could not export the database.");
  EXPECT_EQ(refusal.statusCode(), 403);
  refusal = refusalOf(api.downloadIdCard("u9"));
  EXPECT_EQ(refusal.message(), "Could not generate the ID card.");
  EXPECT_EQ(refusal.statusCode(), 404);
  refusal = refusalOf(api.analyticsExportPdf());
  EXPECT_EQ(refusal.message(), "Could not generate the PDF report.");
  EXPECT_EQ(refusal.statusCode(), 500);
}

TEST_F(ApiClientTest, ImportSendsRawBytesAndReadsTheAnswer) {
  const QByteArray file("SQLite format 3\0\x01\xFF", 19);
  server.script("POST", "/api/backup/import", {200, R"({"ok":true})"});
  EXPECT_EQ(runTask(api.importDatabase(file)), (Json{{"ok", true}}));
  const auto request = server.last();
  EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(request.header("x-terminal-id"), "till-123456");
  EXPECT_EQ(QByteArray::fromStdString(request.body), file);

  server.script("POST", "/api/backup/import", {400, R"({"error":"Not a database file"})"});
  ApiException refusal = refusalOf(api.importDatabase(file));
  EXPECT_EQ(refusal.message(), "Not a database file");
  EXPECT_EQ(refusal.statusCode(), 400);

  server.script("POST", "/api/backup/import", {413, "too big", "text/plain"});
  refusal = refusalOf(api.importDatabase(file));
  EXPECT_EQ(refusal.message(), "Import failed.");
  EXPECT_EQ(refusal.statusCode(), 413);
}

TEST_F(ApiClientTest, CatalogueIsReadWhileItArrives) {
  const std::string milk = R"({"id":"m1","name":"Milk","barcode":"111","sellingPrice":2.5})";
  const std::string bread = R"({"id":"b1","name":"Bread","sellingPrice":1.25})";
  // More than the reader may fall behind by, so taking the answer can pause and resume; mixed
  // and under 10 MiB, or the client would refuse its compressed form as a decompression bomb.
  std::string padding(9 * 1024 * 1024, ' ');
  unsigned mix = 1;
  for (char& c : padding) {
    mix = mix * 1103515245U + 12345U;
    c = " \t\n\r"[(mix >> 16) % 4];
  }
  server.script("GET", "/api/products",
                {200, R"({"products":[)" + bread + "," + padding + milk + R"(],"version":7})"});
  const orvanta::CatalogueAnswer whole = runTask(orvanta::readCatalogue(api, std::nullopt));
  ASSERT_TRUE(whole.whole.has_value());
  EXPECT_EQ(whole.whole->size(), 2);
  EXPECT_EQ((*whole.whole)[1].name, "Milk");
  ASSERT_NE(whole.whole->byBarcode("111"), nullptr);
  EXPECT_EQ(whole.list.version, 7);
  EXPECT_FALSE(whole.list.delta);

  server.script("GET", "/api/products",
                {200, R"({"products":[)" + milk + R"(],"removed":["b1"],"since":7,"version":8})"});
  const orvanta::CatalogueAnswer delta = runTask(orvanta::readCatalogue(api, 7));
  EXPECT_FALSE(delta.whole.has_value());
  EXPECT_TRUE(delta.list.delta);
  ASSERT_EQ(delta.list.products.size(), 1);
  EXPECT_EQ(delta.list.products[0].id, "m1");
  EXPECT_EQ(delta.list.removed, QStringList{"b1"});
  EXPECT_EQ(server.last().target, "/api/products?since=7");
}

TEST_F(ApiClientTest, CatalogueRefusalsAndBadAnswersFailWhole) {
  // A refusal's body is never read as a list, however it looks.
  server.script("GET", "/api/products", {401, R"({"products":[],"version":1})"});
  const ApiException refusal = refusalOf(orvanta::readCatalogue(api, std::nullopt));
  EXPECT_EQ(refusal.message(), "Could not load the products.");
  EXPECT_EQ(refusal.statusCode(), 401);

  server.script("GET", "/api/products", {200, R"({"products":[{"name":"no id"}]})"});
  EXPECT_THROW(runTask(orvanta::readCatalogue(api, std::nullopt)), RecordError);
  server.script("GET", "/api/products", {200, R"({"products":[{"id":"a","name":"A"},)"});
  EXPECT_THROW(runTask(orvanta::readCatalogue(api, std::nullopt)), nlohmann::json::parse_error);

  ApiClient unreachable("till-123456", std::nullopt, "http://127.0.0.1:1");
  EXPECT_THROW(runTask(orvanta::readCatalogue(unreachable, std::nullopt)), NetworkException);
}

TEST(ApiClientTransport, RefusedConnectionIsNotARefusalByTheBackend) {
  // Port 1 on the loopback address has no listener here.
  ApiClient api("till-123456", std::nullopt, "http://127.0.0.1:1");
  try {
    runTask(api.me());
    FAIL() << "no exception";
  } catch (const ApiException&) {
    FAIL() << "transport failure surfaced as ApiException";
  } catch (const NetworkException& failure) {
    EXPECT_EQ(failure.error(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(failure.message().isEmpty());
  }
  EXPECT_THROW(runTask(api.exportDatabase()), NetworkException);
  EXPECT_THROW(runTask(api.lookupBarcode("1")), NetworkException);
}

}  // namespace
