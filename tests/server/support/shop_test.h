#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "test_server.h"

namespace orvanta::test {

// A fresh server whose business is set up, with the owner signed in: `owner` is the owner's
// session token.
class ShopTest : public ::testing::Test {
 protected:
  // `env` is added to the server's environment (e.g. ORVANTA_NOW).
  explicit ShopTest(std::map<std::string, std::string> env = {}) : server(std::move(env)) {}

  void SetUp() override { owner = server.setupAndLogin().token; }

  // POSTs `body` to `path` as the owner and answers the `member` of the answer, the record made;
  // the test fails unless the server answers 201.
  nlohmann::json created(const std::string& path, const nlohmann::json& body,
                         const std::string& member) {
    const Reply reply = server.post(path, body, owner);
    EXPECT_EQ(reply.status, 201) << path << ": " << reply.body;
    return reply.json[member];
  }

  // Stops the server, runs the migrations on its database (bringing back what a test took out
  // of the schema), starts it again and signs the owner in anew. Call it inside
  // ASSERT_NO_FATAL_FAILURE: it fails the test when the migrations do not run.
  void upgradeAndSignIn() {
    server.stop();
    const RunResult migrated = migrateDeploy(server);
    ASSERT_EQ(migrated.status, 0) << migrated.output;
    server.restart();
    owner = server.login("owner@example.com", "owner-pass").token;
  }

  TestServer server;
  std::string owner;
};

}  // namespace orvanta::test
