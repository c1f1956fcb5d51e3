#include <gtest/gtest.h>
#include <sqlite3.h>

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
  const auto again = orvanta::test::runServerOnce({"migrate", "deploy"},
                                                  {{"DATABASE_URL", "file:" + server.dbPath()}});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Applied 0 migration(s)"), std::string::npos) << again.output;
}

TEST(Foundation, StopsCleanlyOnSigterm) {
  TestServer server;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
