/*
 * Checks values that end up in the database: pictures, account roles and the length of texts.
 * Pictures and texts are sent through the API, with both refused and accepted examples, so the
 * limits are seen from both sides. The role test goes the other way: it writes a bad value
 * straight into the table and then checks what sign-in makes of it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "db_peek.h"
#include "shop_test.h"
#include "test_server.h"

using namespace orvanta::test;

namespace {

// A 1x1 PNG.
constexpr const char* kPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChw"
    "GA60e6kgAAAABJRU5ErkJggg==";

class StoredValuesTest : public ShopTest {};

// The same bad values go to each field that holds a picture, and the same words are expected in
// the error, so a field with a looser check of its own would fail here.
TEST_F(StoredValuesTest, EveryPictureIsCheckedTheSameWay) {
  const Reply product =
      server.post("/api/products", {{"name", "Soap"}, {"sellingPrice", 1}}, owner);
  ASSERT_EQ(product.status, 201) << product.body;
  const std::string productPath =
      "/api/products/" + product.json["product"]["id"].get<std::string>();
  const struct {
    const char* method;
    std::string path;
    const char* key;
  } places[] = {
      {"PUT", "/api/settings", "logoUrl"},
      {"PUT", "/api/settings", "faviconUrl"},
      {"PUT", productPath, "imageUrl"},
  };
  const char* bad[] = {
      "data:image/png,rawbytes",             // not Base64
      "data:text/html;base64,PGI+aGk8L2I+",  // not an image
      "data:image/png;base64,@@@",           // bad Base64
      "https://example.com/logo.png",        // not stored data
  };
  for (const auto& place : places) {
    for (const char* value : bad) {
      const Reply reply =
          server.send(place.method, place.path, nlohmann::json{{place.key, value}}.dump(),
                      "application/json", owner);
      EXPECT_EQ(reply.status, 400) << place.key << " " << value << ": " << reply.body;
      EXPECT_NE(reply.error().find("must be an image"), std::string::npos) << reply.body;
    }
    // Sent to the same path and key as the refused values. Its success shows that those were
    // turned away for the picture and not for the route or the sign-in.
    const Reply good =
        server.send(place.method, place.path, nlohmann::json{{place.key, kPng}}.dump(),
                    "application/json", owner);
    EXPECT_EQ(good.status, 200) << place.key << ": " << good.body;
  }
}

TEST_F(StoredValuesTest, AnAccountWithAnUnknownStoredRoleCannotSignIn) {
  const std::string id = server.createUserInDb("Odd", "odd@example.com", "odd-pass", "ADMIN");
  DbPeek db(server.dbPath());
  // Past the role check, as a hand edit or another program could.
  db.exec(server.onPostgres() ? "ALTER TABLE users DROP CONSTRAINT users_role_check"
                              : "PRAGMA ignore_check_constraints = ON");
  db.exec("UPDATE users SET role = 'WIZARD' WHERE id = '" + id + "'");
  // The password is the right one, so only the stored role can be the reason for the refusal.
  const Reply reply =
      server.post("/api/auth/login", {{"email", "odd@example.com"}, {"password", "odd-pass"}});
  EXPECT_EQ(reply.status, 403) << reply.body;
  EXPECT_NE(reply.error().find("no valid role"), std::string::npos) << reply.body;
  // A refusal must leave no session behind, and exactly one log entry under the account's id.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM sessions WHERE user_id = '" + id + "'"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM activity_log WHERE action = 'LOGIN_REFUSED' AND "
                     "actor_id = '" +
                     id + "'"),
            1);
  // The server's standard error is read by another thread: give the line time to arrive.
  for (int i = 0; i < 100 && server.errorOutput().find("unknown role") == std::string::npos; ++i) {
    // At most 100 waits of 50 ms, about five seconds; the loop ends early once the text is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(server.errorOutput().find("unknown role"), std::string::npos);
}

TEST_F(StoredValuesTest, TextsHaveLimitsThatFitTheirUse) {
  // 120 characters but 240 bytes. That this name is accepted while 121 plain letters are refused
  // shows that the limit counts characters.
  const std::string accented120 = [] {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "\xC3\xA9";  // é: two bytes, one character
    return text;
  }();
  // The category name is 1 MiB and must still get the 400 of a text limit, with its "too long"
  // message, and not a refusal for the size of the body.
  const struct {
    std::string path;
    nlohmann::json body;
    int status;
  } cases[] = {
      {"/api/products", {{"name", std::string(121, 'n')}, {"sellingPrice", 1}}, 400},
      {"/api/products", {{"name", accented120}, {"sellingPrice", 1}}, 201},
      {"/api/categories", {{"name", std::string(1024 * 1024, 'c')}}, 400},
      {"/api/rooms", {{"name", "Room"}, {"notes", std::string(1001, 'x')}}, 400},
      {"/api/vendors", {{"name", "V"}, {"phone", std::string(41, '1')}}, 400},
  };
  for (const auto& c : cases) {
    const Reply reply = server.post(c.path, c.body, owner);
    EXPECT_EQ(reply.status, c.status) << c.path << ": " << reply.body.substr(0, 200);
    if (c.status == 400) {
      EXPECT_NE(reply.error().find("too long"), std::string::npos) << reply.body.substr(0, 200);
    }
  }
  DbPeek db(server.dbPath());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM categories"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM rooms"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM vendors"), 0);
  // length() counts characters for text in both databases, so 120 means that the accented name was
  // stored whole and the longer one not at all.
  EXPECT_EQ(db.count("SELECT MAX(length(name)) FROM products"), 120);
}

}  // namespace
