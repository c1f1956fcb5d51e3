/*
 * Sends malformed, out-of-range and misaddressed requests to a running server and checks that each
 * is refused without altering the database. SetUp() stores a product, a room and a staff account
 * so that paths can name real rows. Each test then builds a list of Attempt values and hands it to
 * expectAllRefused(), which sends them in turn and compares a snapshot() of the tables with one
 * taken before the first. The attempts of a test share that one baseline, so the first change to
 * stored data ends the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_peek.h"
#include "shop_test.h"
#include "test_server.h"

using namespace orvanta::test;

namespace {

// Every stored row of every table, as text; sessions (touched by any signed-in request) and the
// sign-in failure counters are left out.
std::string snapshot(const TestServer& server, DbPeek& db) {
  const bool pg = server.onPostgres();
  // The names come from the database's own catalogue, so a table added to the schema later is
  // compared without a change here.
  const std::string tables = db.text(
      pg ? "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables "
           "WHERE table_schema = 'public' AND table_type = 'BASE TABLE' AND table_name NOT IN "
           "('sessions', 'login_failures')"
         : "SELECT group_concat(name, ',') FROM sqlite_master WHERE type = 'table' AND name NOT "
           "LIKE 'sqlite_%' AND name NOT IN ('sessions', 'login_failures') ORDER BY name");
  std::string all;
  // On PostgreSQL every peek is a new connection: one statement reads all tables. A row read as
  // text is its whole record; rows are sorted, as an update may move one.
  std::string everyTable;
  std::size_t start = 0;
  while (start < tables.size()) {
    // The last name has no comma after it: find() gives npos and min() turns that into the length.
    // For "a,b" the passes cover 0 to 1 and 2 to 3, then start is 4 and the loop ends.
    const std::size_t end = std::min(tables.find(',', start), tables.size());
    const std::string table = tables.substr(start, end - start);
    start = end + 1;
    if (pg) {
      // Adds one table's rows to a single SQL expression, joined to the part before it by a
      // newline. string_agg() gives NULL for a table without rows, and one NULL joined with ||
      // would make the whole text NULL, hence the COALESCE to an empty string.
      everyTable += std::string(everyTable.empty() ? "" : " || chr(10) || ") + "'" + table +
                    ":' || COALESCE((SELECT string_agg(t::text, chr(10) ORDER BY t::text) FROM \"" +
                    table + "\" AS t), '')";
      continue;
    }
    // Has SQLite write the column list: for columns id and name the result is quote("id") || ','
    // || quote("name"). quote() turns NULL into the word NULL, so one unset column does not blank
    // its whole row, and it keeps the number 1 apart from the text '1'.
    const std::string columns = db.text(
        "SELECT group_concat('quote(\"' || name || '\")', "
        "' || '','' || ') FROM pragma_table_info('" +
        table + "')");
    all += table + ":" +
           db.text("SELECT group_concat(" + columns + ", char(10)) FROM \"" + table + "\"") + "\n";
  }
  // Runs the gathered expression once. With no tables there is nothing to select and the result
  // stays empty.
  if (pg && !everyTable.empty()) all = db.text("SELECT " + everyTable);
  return all;
}

// One request to send. The tests fill it by position, so the order of the fields matters, and a
// list that stops after the body is sent as JSON.
struct Attempt {
  std::string method;
  std::string path;
  std::string body;
  std::string contentType = "application/json";
};

class HostileInputTest : public ShopTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, as the calls below need a running server.
    ShopTest::SetUp();
    const auto made = [&](const std::string& path, const nlohmann::json& body, const char* key) {
      return created(path, body, key)["id"].get<std::string>();
    };
    product =
        made("/api/products", {{"name", "Tea"}, {"sellingPrice", 2}, {"stockQty", 5}}, "product");
    room = made("/api/rooms", {{"name", "Room 1"}, {"ratePerNight", 10}}, "room");
    staff = server.createUserInDb("Clerk", "clerk@example.com", "clerk-pass", "FRONT_DESK");
  }

  // Sends each attempt and checks that it was refused with a JSON error, that the server still
  // answers and that nothing stored changed.
  void expectAllRefused(const std::vector<Attempt>& attempts) {
    DbPeek db(server.dbPath());
    const std::string before = snapshot(server, db);
    for (const Attempt& a : attempts) {
      // Cut to 80 characters, since some paths hold 4000 digits and one body 300000 letters.
      const std::string label =
          a.method + " " + a.path.substr(0, 80) + " " + a.contentType + " " + a.body.substr(0, 80);
      // The owner's token goes along, so that a request is not turned away merely for lack of a
      // sign-in.
      const Reply reply = server.send(a.method, a.path, a.body, a.contentType, owner);
      // A wrong status is recorded and the loop goes on. The health and snapshot checks further
      // down stop it instead, because once the server is down or a row has changed, the later
      // results would say nothing new.
      EXPECT_GE(reply.status, 400) << label << " -> " << reply.body.substr(0, 200);
      EXPECT_LT(reply.status, 500) << label << " -> " << reply.body.substr(0, 200);
      EXPECT_FALSE(reply.error().empty()) << label;
      ASSERT_EQ(server.get("/health").status, 200) << "after " << label;
      ASSERT_EQ(snapshot(server, db), before) << "stored data changed by " << label;
    }
  }

  // Ids of the rows made in SetUp(). They go into paths and bodies so that an attempt is refused
  // for its content and not for an unknown id.
  std::string product;
  std::string room;
  std::string staff;
};

// Pairs each route with each body, 26 by 8, which makes 208 attempts.
TEST_F(HostileInputTest, MalformedBodiesOnEveryJsonRoute) {
  // Paths with some-sale or some-shift name no stored row, so a refusal there may come from the id
  // as well as from the body; either is accepted.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"POST", "/api/setup"},
      {"POST", "/api/auth/login"},
      {"PUT", "/api/settings"},
      {"POST", "/api/products"},
      {"PUT", "/api/products/" + product},
      {"POST", "/api/products/report-missing"},
      {"POST", "/api/categories"},
      {"POST", "/api/vendors"},
      {"POST", "/api/discounts"},
      {"POST", "/api/sales"},
      {"POST", "/api/held-sales"},
      {"POST", "/api/sales/some-sale/returns"},
      {"POST", "/api/shifts"},
      {"POST", "/api/shifts/some-shift/cash-movements"},
      {"POST", "/api/shifts/some-shift/close"},
      {"POST", "/api/rooms"},
      {"PUT", "/api/rooms/" + room},
      {"POST", "/api/rooms/" + room + "/status"},
      {"POST", "/api/reservations"},
      {"POST", "/api/staff"},
      {"PUT", "/api/staff/" + staff},
      {"PUT", "/api/payroll/profile/" + staff},
      {"POST", "/api/payroll/payments"},
      {"POST", "/api/printers"},
      {"PUT", "/api/attendance/policy"},
      {"POST", "/api/attendance/scan"},
  };
  // The first five claim to be JSON: empty, cut short, an array, a bare string and 200 nested
  // arrays, the last three of them well formed but not an object. The other three carry readable
  // fields under a content type other than JSON.
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"", "application/json"},
      {"{\"name\": ", "application/json"},
      {"[1, 2, 3]", "application/json"},
      {"\"text\"", "application/json"},
      {std::string(200, '[') + std::string(200, ']'), "application/json"},
      {"{\"name\": \"x\"}", "text/plain"},
      {"--b\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nx\r\n--b--\r\n",
       "multipart/form-data; boundary=b"},
      {"name=x&sellingPrice=1", "application/x-www-form-urlencoded"},
  };
  std::vector<Attempt> attempts;
  for (const auto& [method, path] : routes) {
    for (const auto& [body, type] : bodies) attempts.push_back({method, path, body, type});
  }
  expectAllRefused(attempts);
}

TEST_F(HostileInputTest, WrongTypesAndOutOfRangeValuesPerRoute) {
  const std::string huge = std::string(300000, 'x');
  // These bodies parse as JSON, so the refusal has to come from checks on the values. 1e300 and
  // 1e308 still fit a double, whose largest value is about 1.8e308, and so count as ordinary
  // numbers until a range is applied. 2025-02-30 has the shape of a date but names no day. The
  // stored ids are used where another field is at fault, and "nope" where the id itself is.
  const std::vector<Attempt> attempts = {
      {"POST", "/api/products", R"({"name": {"$gt": ""}, "sellingPrice": 1})"},
      {"POST", "/api/products", R"({"name": "A", "sellingPrice": "12"})"},
      {"POST", "/api/products", R"({"name": "A", "sellingPrice": -1})"},
      {"POST", "/api/products", R"({"name": "A", "sellingPrice": 1e300})"},
      {"POST", "/api/products", "{\"name\": \"" + huge + "\", \"sellingPrice\": 1}"},
      {"POST", "/api/products", R"({"name": "A", "imageUrl": "data:image/png,raw"})"},
      {"PUT", "/api/products/" + product, R"({"stockQty": "lots"})"},
      {"POST", "/api/sales", R"({"items": []})"},
      {"POST", "/api/sales", R"({"items": "all"})"},
      {"POST", "/api/sales",
       R"({"items": [{"productId": ")" + product + R"(", "quantity": 1e308}]})"},
      {"POST", "/api/sales", R"({"items": [{"productId": ")" + product + R"(", "quantity": -2}]})"},
      {"POST", "/api/sales",
       R"({"items": [{"productId": ")" + product + R"(", "quantity": 1.5}]})"},
      {"POST", "/api/sales", R"({"items": [{"productId": "nope", "quantity": 1}]})"},
      {"POST", "/api/sales",
       R"({"items": [{"productId": ")" + product +
           R"(", "quantity": 1}], "paymentMethod": "BITCOIN"})"},
      {"POST", "/api/sales",
       R"({"items": [{"productId": ")" + product + R"(", "quantity": 1}], "discountAmount": -5})"},
      {"PUT", "/api/settings", R"({"taxRate": "high"})"},
      {"PUT", "/api/settings", R"({"themeMode": "neon"})"},
      {"PUT", "/api/settings", R"({"logoUrl": "data:image/png,rawbytes"})"},
      {"PUT", "/api/settings", R"({"softwareName": 42})"},
      {"POST", "/api/rooms", R"({"name": "R", "ratePerNight": 1e13})"},
      {"POST", "/api/rooms/" + room + "/status", R"({"status": "ON_FIRE"})"},
      {"POST", "/api/reservations",
       R"({"roomId": ")" + room +
           R"(", "guestName": "G", "checkIn": "2025-02-30", "checkOut": "2025-03-01"})"},
      {"POST", "/api/reservations",
       R"({"roomId": "nope", "guestName": "G", "checkIn": "2025-03-01", "checkOut": "2025-03-02"})"},
      {"POST", "/api/staff", R"({"name": "S", "email": "x@example.com", "role": "GOD"})"},
      {"PUT", "/api/staff/" + staff, R"({"role": "SUPER_ADMIN_PLUS"})"},
      {"PUT", "/api/payroll/profile/" + staff, R"({"salary": -10})"},
      {"POST", "/api/payroll/payments", R"({"userId": ")" + staff + R"(", "amount": 5})"},
      {"POST", "/api/discounts",
       R"({"name": "D", "discountType": "PERCENT", "discountValue": "x"})"},
      {"POST", "/api/printers", R"({"name": "P", "type": "NETWORK", "port": 99999999})"},
      {"PUT", "/api/attendance/policy", R"({"lateGraceMinutes": -1})"},
      {"POST", "/api/auth/login", R"({"email": ["a"], "password": 1})"},
      {"POST", "/api/setup", R"({"businessName": "Again", "ownerName": "X", "ownerEmail": "x@y.z",
          "ownerPassword": "long-enough-pass"})"},
  };
  expectAllRefused(attempts);
}

TEST_F(HostileInputTest, StrangeIdsInPaths) {
  // Percent-encoded so that the request line stays valid: the second decodes to ' OR 1=1 --, the
  // third to ../../etc/passwd and the last to a single zero byte.
  const std::vector<std::string> ids = {"nope", "'%20OR%201=1%20--", "..%2F..%2Fetc%2Fpasswd",
                                        std::string(4000, '9'), "%00"};
  // The braces mark where the id goes. The 22 patterns and 5 ids make 110 attempts.
  const std::vector<std::pair<std::string, std::string>> templates = {
      {"PUT", "/api/products/{}"},
      {"DELETE", "/api/products/{}"},
      {"DELETE", "/api/categories/{}"},
      {"DELETE", "/api/vendors/{}"},
      {"POST", "/api/sales/{}/void"},
      {"POST", "/api/sales/{}/returns"},
      {"GET", "/api/sales/{}/returns"},
      {"POST", "/api/shifts/{}/cash-movements"},
      {"POST", "/api/shifts/{}/close"},
      {"DELETE", "/api/held-sales/{}"},
      {"PUT", "/api/rooms/{}"},
      {"DELETE", "/api/rooms/{}"},
      {"POST", "/api/reservations/{}/check-in"},
      {"POST", "/api/reservations/{}/cancel"},
      {"PUT", "/api/staff/{}"},
      {"DELETE", "/api/staff/{}"},
      {"PUT", "/api/printers/{}"},
      {"DELETE", "/api/printers/{}"},
      {"POST", "/api/printers/{}/test"},
      {"DELETE", "/api/discounts/{}"},
      {"GET", "/api/payroll/profile/{}"},
      {"GET", "/api/payroll/id-card/{}"},
  };
  std::vector<Attempt> attempts;
  for (const auto& [method, pattern] : templates) {
    for (const std::string& id : ids) {
      std::string path = pattern;
      // Swaps the two characters {} for the id: /api/sales/{}/void with nope becomes
      // /api/sales/nope/void. A pattern without them would make replace() throw std::out_of_range,
      // since find() returns npos.
      path.replace(path.find("{}"), 2, id);
      // PUT gets a well-formed body, so the id is what has to be refused, and a new name that
      // would show in the snapshot if some row were matched after all. The other methods go
      // without a body.
      const bool sendsBody = method == "PUT";
      attempts.push_back({method, path, sendsBody ? R"({"name": "Renamed"})" : ""});
    }
  }
  expectAllRefused(attempts);
}

}  // namespace
