#include <orvanta_server/sql_dialect.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using orvanta::server::Engine;
using orvanta::server::parseDatabaseUrl;

TEST(DatabaseUrl, SelectsTheEngineAndDecodesEachPartIntoOneQuotedValue) {
  struct Case {
    std::string url;
    Engine engine;
    std::string pathOrConnect;
    std::string display;
  };
  const Case cases[] = {
      {"file:/var/lib/orvanta/shop.db", Engine::SQLite, "/var/lib/orvanta/shop.db",
       "/var/lib/orvanta/shop.db"},
      {"file:///tmp/a b.db?mode=rwc", Engine::SQLite, "/tmp/a b.db", "/tmp/a b.db"},
      {"postgresql://till:s3cret@db.example:5433/shop", Engine::PostgreSQL,
       "user='till' password='s3cret' host='db.example' port='5433' dbname='shop'",
       "postgresql://till:***@db.example:5433/shop"},
      {"postgres://till@localhost/shop", Engine::PostgreSQL,
       "user='till' host='localhost' dbname='shop'", "postgres://till@localhost/shop"},
      // A password that tries to smuggle in another option stays one value.
      {"postgresql://till:p%27%20host%3Devil%20x%3D@[::1]:5432/shop%20one?sslmode=require",
       Engine::PostgreSQL,
       "user='till' password='p\\' host=evil x=' host='::1' port='5432' dbname='shop one' "
       "sslmode='require'",
       "postgresql://till:***@[::1]:5432/shop%20one"},
  };
  for (const Case& c : cases) {
    const auto target = parseDatabaseUrl(c.url);
    EXPECT_EQ(target.engine, c.engine) << c.url;
    EXPECT_EQ(target.engine == Engine::SQLite ? target.path : target.connect, c.pathOrConnect)
        << c.url;
    EXPECT_EQ(target.display, c.display) << c.url;
  }
}

TEST(DatabaseUrl, RefusesWhatItCannotPassOnSafelyWithoutShowingThePassword) {
  const std::string refused[] = {
      "postgresql://till:hunter2@host/shop?options=-c%20log_statement%3Dall",
      "postgresql://till:hunter2@host/shop?sslmode=disable&passfile=/etc/x",
      "postgresql://till:hunter2%zz@host/shop",
      "postgresql://till:hunter2%00@host/shop",
      "postgresql://till:hunter2@host:54x2/shop",
  };
  for (const std::string& url : refused) {
    try {
      parseDatabaseUrl(url);
      ADD_FAILURE() << "accepted " << url;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
    }
  }
}
