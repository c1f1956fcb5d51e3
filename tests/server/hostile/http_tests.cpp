/*
 * Checks how the server treats raw HTTP: bodies where none belong, foreign hosts and origins,
 * wrong content types, bad lengths and connections that stall. RawConnection writes exact bytes,
 * request() and createCategoryRequest() build some of them, and statusOf() reads the status out of
 * the answer. The tests that expect a refusal also look in the database, as a request may be
 * answered with an error and still have been carried out. Another test sends acceptable requests,
 * to show that the guards let them through.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db_peek.h"
#include "raw_connection.h"
#include "shop_test.h"
#include "test_server.h"

using namespace orvanta::test;

namespace {

// The head is the request line plus further headers, without a final line break, because the Host
// line is added straight after it. Content-Length is written only for a body that is not empty.
std::string request(const std::string& head, const std::string& body = {}) {
  return head + "\r\nHost: localhost\r\n" +
         (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" +
         body;
}

// In "HTTP/1.1 400 Bad Request" the code starts at index 9. An answer too short to hold one, such
// as the empty string after a timeout, gives 0, which equals no expected status.
int statusOf(const std::string& answer) {
  return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

class HttpGuardTest : public ShopTest {
 protected:
  // A complete request with the owner's token, valid on its own, so that a category would appear
  // if the server ever ran it.
  std::string createCategoryRequest(const std::string& name) const {
    const std::string body = nlohmann::json{{"name", name}}.dump();
    return "POST /api/categories HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + owner +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
};

// The hidden request is announced as the body of the outer one. If the server answered the headers
// and kept the connection open, those bytes could be read as a new request with the owner's
// rights.
TEST_F(HttpGuardTest, ABodyOnARequestWithoutOneIsRefusedAndNeverRunAsTheNextRequest) {
  for (const char* method : {"GET", "HEAD", "OPTIONS"}) {
    const std::string hidden = createCategoryRequest(std::string("Smuggled ") + method);
    RawConnection connection(server.port());
    // The body arrives after the headers, as a separate write.
    ASSERT_TRUE(connection.send(std::string(method) +
                                " /health HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                                std::to_string(hidden.size()) + "\r\n\r\n"));
    // The 400 has to come from the headers alone, as this read ends before the body is sent.
    const std::string answer = connection.readAll(500);
    // The result is not checked, because the server may have closed its side by now.
    connection.send(hidden);
    // Reads on until the close, since closed() turns true only when a read meets the end of the
    // connection.
    connection.readAll(5000);
    EXPECT_EQ(statusOf(answer), 400) << method << ": " << answer;
    EXPECT_TRUE(connection.closed()) << method;
  }
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM categories"), 0);
}

TEST_F(HttpGuardTest, RequestsAWebPageOrAStrangerCouldSendAreRefusedAndChangeNothing) {
  DbPeek db(server.dbPath());
  // The time of the last update is part of the text, so a save that left the name as it was would
  // show too.
  const std::string settingsBefore = db.text("SELECT updated_at || software_name FROM settings");
  const long long logBefore = db.count("SELECT COUNT(*) FROM activity_log");
  const std::string auth = "Authorization: Bearer " + owner + "\r\n";
  const std::string multipart =
      "--x\r\nContent-Disposition: form-data; name=\"softwareName\"\r\n\r\nForm\r\n--x--\r\n";
  // The wrong-host and wrong-origin cases carry the owner's token, so their 403 cannot come from a
  // missing sign-in. For the three 413 cases only headers are sent, so the server must decide
  // without waiting for a body; 9437184 is 9 MiB. The nested JSON is 10000 bytes, well under the
  // 100000 that sign-in refuses for size, and so must give 400 instead.
  const struct {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"another host (DNS rebinding)",
       "GET /api/settings HTTP/1.1\r\nHost: evil.example:4100\r\n" + auth + "\r\n", 403},
      {"another site's page",
       "GET /api/settings HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.example\r\n" + auth +
           "\r\n",
       403},
      {"a form post from a page to setup",
       "POST /api/setup HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
       "Content-Length: 2\r\n\r\n{}",
       415},
      {"a multipart update",
       "PUT /api/settings HTTP/1.1\r\nHost: localhost\r\n" + auth +
           "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
           std::to_string(multipart.size()) + "\r\n\r\n" + multipart,
       415},
      {"an update without a body",
       "PUT /api/settings HTTP/1.1\r\nHost: localhost\r\n" + auth +
           "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n",
       400},
      {"a length past 2^64",
       "PUT /api/settings HTTP/1.1\r\nHost: localhost\r\n" + auth +
           "Content-Type: application/json\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       413},
      {"a body above the usual limit",
       "PUT /api/settings HTTP/1.1\r\nHost: localhost\r\n" + auth +
           "Content-Type: application/json\r\nContent-Length: 9437184\r\n\r\n",
       413},
      {"a chunked body",
       "PUT /api/settings HTTP/1.1\r\nHost: localhost\r\n" + auth +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"a large body on sign-in",
       "POST /api/auth/login HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
       "Content-Length: 100000\r\n\r\n",
       413},
      {"deeply nested JSON",
       request("POST /api/auth/login HTTP/1.1\r\nContent-Type: application/json",
               std::string(5000, '[') + std::string(5000, ']')),
       400},
  };
  for (const auto& c : cases) {
    // A new connection for each case, so that unread bytes or a close from one cannot affect the
    // next.
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(c.bytes)) << c.name;
    // Returns as soon as one answer is whole, as the server may keep the connection open
    // afterwards.
    const std::string answer = connection.readAnswer(3000);
    EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer;
    EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << c.name;
  }
  EXPECT_EQ(db.text("SELECT updated_at || software_name FROM settings"), settingsBefore);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log"), logBefore);
  EXPECT_EQ(server.get("/health").status, 200);
}

TEST_F(HttpGuardTest, TheTillsOwnRequestsStillPass) {
  // Loopback by name or address, the server's own origin, JSON with a charset.
  for (const std::string host : {"localhost:4100", "127.0.0.1", "[::1]:4100"}) {
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send("GET /health HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                                host + "\r\n\r\n"));
    EXPECT_EQ(statusOf(connection.readAnswer(2000)), 200) << host;
  }
  const Reply updated = server.send("PUT", "/api/settings", R"({"softwareName":"Mine"})",
                                    "application/json; charset=utf-8", owner);
  EXPECT_EQ(updated.status, 200) << updated.body;
}

TEST_F(HttpGuardTest, SalesAndHealthAnswerWhileManyClientsStall) {
  const Reply product = server.post(
      "/api/products", {{"name", "Tea"}, {"sellingPrice", 2.5}, {"unlimitedStock", true}}, owner);
  ASSERT_EQ(product.status, 201) << product.body;

  // Held by pointer, because a RawConnection cannot be copied or moved. The vector lives to the
  // end of the test, so the 64 sockets stay open during the health check and the sale.
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 64; ++i) {
    stalled.push_back(std::make_unique<RawConnection>(server.port()));
    // Half a request line, or whole headers promising a body that never comes.
    stalled.back()->send(i % 2 == 0 ? "GET /heal"
                                    : "POST /api/sales HTTP/1.1\r\nHost: localhost\r\n"
                                      "Content-Type: application/json\r\n"
                                      "Content-Length: 100\r\n\r\n{");
  }
  // A client that gives up long before the server's read timeout would free
  // a stalled worker: the answers must come from spare workers.
  auto client = server.client();
  client->set_connection_timeout(2);
  client->set_read_timeout(2);
  const httplib::Headers headers = {{"Authorization", "Bearer " + owner}};
  const auto health = client->Get("/health", headers);
  // The result is false when no answer came in time, and there would be no status to read, so the
  // test stops here.
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  const nlohmann::json sale = {
      {"items", {{{"productId", product.json["product"]["id"]}, {"quantity", 1}}}},
      {"paymentMethod", "CARD"}};
  const auto sold = client->Post("/api/sales", headers, sale.dump(), "application/json");
  ASSERT_TRUE(sold) << httplib::to_string(sold.error());
  EXPECT_EQ(sold->status, 201) << sold->body;
}

}  // namespace
