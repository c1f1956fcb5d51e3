#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "sql_file.h"
#include "test_server.h"

using orvanta::test::Reply;
using orvanta::test::TestServer;

namespace {

TEST(Foundation, HealthAnswersWithoutSession) {
  TestServer server;
  const Reply reply = server.get("/health");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json, nlohmann::json({{"status", "ok"}}));
}

TEST(Foundation, UnknownRouteIsJson404) {
  TestServer server;
  for (const std::string method : {"GET", "POST", "PUT", "DELETE"}) {
    const Reply reply = server.send(method, "/api/no-such-thing", "{}", "application/json");
    EXPECT_EQ(reply.status, 404) << method;
    EXPECT_EQ(reply.error(), "Not found.") << method;
    EXPECT_NE(reply.contentType.find("application/json"), std::string::npos);
  }
}

TEST(Foundation, RefusesToStartWithoutALongSecret) {
  for (const std::string secret : {"", "short-secret"}) {
    const auto result = orvanta::test::runServerOnce(
        {}, {{"JWT_SECRET", secret}, {"DATABASE_URL", "file:/tmp/unused.db"}, {"PORT", "0"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("JWT_SECRET"), std::string::npos) << result.output;
  }
}

TEST(Foundation, MigrateDeployIsIdempotentAndRecordsVersions) {
  TestServer server;  // already migrated once
  const std::string recorded =
      orvanta::test::runSql(server.dbPath(), "SELECT COUNT(*) FROM schema_migrations").value;
  const auto again = orvanta::test::migrateDeploy(server);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Applied 0 migration(s)"), std::string::npos) << again.output;
  // Versions are recorded once each; numbers may leave gaps.
  EXPECT_EQ(orvanta::test::runSql(server.dbPath(), "SELECT COUNT(*) FROM schema_migrations").value,
            orvanta::test::runSql(server.dbPath(),
                                  "SELECT COUNT(DISTINCT version) FROM schema_migrations")
                .value);
  EXPECT_EQ(orvanta::test::runSql(server.dbPath(),
                                  "SELECT COUNT(*) FROM schema_migrations WHERE version IN (1, 2, "
                                  "3, 4, 5, 6, 7, 8, 9, 10, 11)")
                .value,
            "11");
}

TEST(Foundation, StopsCleanlyOnSigterm) {
  TestServer server;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace

namespace {

TEST(Foundation, MalformedBodiesAreRefusedWithJson400) {
  TestServer server;
  const auto owner = server.setupAndLogin();
  const std::pair<std::string, std::string> cases[] = {
      {"{\"taxRate\": ", "The request body must be valid JSON."},
      {"[1, 2]", "The request body must be a JSON object."},
      {"\"text\"", "The request body must be a JSON object."},
      {"{\"taxRate\": 1e999}", "The request body must be valid JSON."},
  };
  for (const auto& [body, error] : cases) {
    const Reply reply = server.send("PUT", "/api/settings", body, "application/json", owner.token);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.error(), error) << body;
  }
  const Reply login = server.send("POST", "/api/auth/login", "{oops", "application/json");
  EXPECT_EQ(login.status, 400);
  EXPECT_EQ(login.error(), "The request body must be valid JSON.");
}

TEST(Foundation, OversizedBodiesAreRefusedWith413) {
  TestServer server;
  const std::string big(9 * 1024 * 1024, ' ');
  const Reply reply = server.send("POST", "/api/auth/login", big, "application/json");
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.error(), "The request is too large.");
  // The server keeps answering afterwards.
  EXPECT_EQ(server.get("/health").status, 200);
}

TEST(Foundation, NamesWithSqlOrPathCharactersAreStoredAsTyped) {
  TestServer server;
  const auto owner = server.setupAndLogin();
  const std::string name = "Robert'); DROP TABLE users;-- ../../etc/passwd";
  ASSERT_EQ(server
                .put("/api/settings", {{"softwareName", name}, {"returnPolicy", "\"quoted\" \\ %"}},
                     owner.token)
                .status,
            200);
  const auto settings = server.get("/api/settings", owner.token).json["settings"];
  EXPECT_EQ(settings["softwareName"], name);
  EXPECT_EQ(settings["returnPolicy"], "\"quoted\" \\ %");
  EXPECT_EQ(server.get("/api/auth/me", owner.token).status, 200);
}

}  // namespace

namespace {

TEST(Foundation, UnexpectedFailuresAnswer500WithDetailsOnlyInTheServerOutput) {
  TestServer server;
  const auto owner = server.setupAndLogin();
  orvanta::test::runSql(server.dbPath(), "ALTER TABLE settings RENAME TO settings_gone");
  const Reply reply = server.get("/api/settings", owner.token);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.json, nlohmann::json({{"error", "Something went wrong on the server."}}));
  const std::string detail =
      server.onPostgres() ? "relation \"settings\" does not exist" : "no such table: settings";
  // The server's stderr arrives through a pipe; give the reader a moment.
  for (int i = 0; i < 100 && server.errorOutput().find(detail) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(server.errorOutput().find(detail), std::string::npos) << server.errorOutput();
  EXPECT_EQ(reply.body.find("settings"), std::string::npos);
  EXPECT_EQ(server.get("/health").status, 200);
}

}  // namespace
