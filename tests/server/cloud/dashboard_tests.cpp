#include <gtest/gtest.h>

#include "dashboard_client.h"
#include "db_peek.h"
#include "test_server.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using namespace orvanta::test;

namespace {

// The cloud's clock: Tuesday 10 June 2025, noon UTC. A week back is Tuesday 3 June.
constexpr long long kNoonMs = 1749556800000;
constexpr long long kHourMs = 3600000;
constexpr long long kWeekMs = 7 * 24 * kHourMs;

// Syncs a shop's rows to the cloud as its outbox would, numbering the changes itself.
class ShopFeed {
 public:
  ShopFeed(const TestServer& cloud, CloudShop shop, int idBase)
      : cloud_(cloud), shop_(std::move(shop)), next_(idBase) {}

  void sale(const std::string& id, long long createdMs, double total, const std::string& method,
            const std::string& status = "COMPLETED") {
    const std::string day = createdMs >= kNoonMs - 12 * kHourMs ? "2025-06-10" : "2025-06-03";
    add("sales", id,
        {{"id", id},
         {"created_at", "2025-06-10T09:00:00.000+00:00"},
         {"created_ms", createdMs},
         {"local_day", day},
         {"cashier_name", "Ada"},
         {"payment_method", method},
         {"subtotal", total},
         {"total", total},
         {"status", status},
         {"split_payment", method == "SPLIT" ? 1 : 0}});
  }
  void part(const std::string& saleId, int partNo, const std::string& method, double amount) {
    const std::string id = saleId + "-p" + std::to_string(partNo);
    add("sale_payments", id,
        {{"id", id},
         {"sale_id", saleId},
         {"part_no", partNo},
         {"method", method},
         {"amount", amount},
         {"applied_amount", amount}});
  }
  void refund(const std::string& id, const std::string& saleId, long long createdMs,
              double amount) {
    const std::string day = createdMs >= kNoonMs - 12 * kHourMs ? "2025-06-10" : "2025-06-03";
    add("sale_returns", id,
        {{"id", id},
         {"sale_id", saleId},
         {"created_ms", createdMs},
         {"local_day", day},
         {"refund_method", "CASH"},
         {"refund_total", amount}});
  }
  void remove(const std::string& table, const std::string& rowId) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", next_++);
    changes_.push_back({{"id", id},
                        {"seq", ++seq_},
                        {"table", table},
                        {"rowId", rowId},
                        {"op", "DELETE"},
                        {"row", nullptr}});
  }
  void syncEvery(int minutes) {
    add("settings", "s1", {{"id", "s1"}, {"sync_interval_minutes", minutes}});
  }

  void push() {
    const Reply reply = cloud_.post("/api/cloud/sync", {{"changes", changes_}}, shop_.key);
    ASSERT_EQ(reply.status, 200) << reply.body;
    changes_ = json::array();
  }

  const CloudShop& shop() const { return shop_; }

 private:
  void add(const std::string& table, const std::string& rowId, const json& row) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", next_++);
    changes_.push_back({{"id", id},
                        {"seq", ++seq_},
                        {"table", table},
                        {"rowId", rowId},
                        {"op", "UPSERT"},
                        {"row", row}});
  }

  const TestServer& cloud_;
  CloudShop shop_;
  int next_;
  long long seq_ = 0;
  json changes_ = json::array();
};

class Dashboard : public ::testing::Test {
 protected:
  Dashboard() : cloud({{"TZ", "UTC"}, {"ORVANTA_NOW", "2025-06-10T12:00:00Z"}}, {"cloud"}) {
    cloud.setupAndLogin();
  }

  DashboardClient owner() {
    DashboardClient client(cloud);
    const auto answer = client.signIn("owner@example.com", "owner-pass");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return client;
  }

  // Two shops that sold today and a week ago, and one that has never synced.
  void feedShops() {
    ShopFeed ikeja(cloud, addCloudShop(cloud, "Ikeja branch"), 1000);
    ikeja.syncEvery(120);
    ikeja.sale("a1", kNoonMs - 3 * kHourMs, 100, "CASH");
    ikeja.sale("a2", kNoonMs - 2 * kHourMs, 50.5, "CARD");
    ikeja.sale("a3", kNoonMs - 2 * kHourMs, 30, "CASH", "VOIDED");
    ikeja.sale("a4", kNoonMs - kHourMs, 80, "SPLIT");
    ikeja.part("a4", 1, "CASH", 30);
    ikeja.part("a4", 2, "TRANSFER", 50);
    ikeja.refund("r1", "a1", kNoonMs - kHourMs, 20);
    // A week ago: one sale and a refund before this time of day, one sale after it.
    ikeja.sale("a5", kNoonMs - kWeekMs - 3 * kHourMs, 40, "CASH");
    ikeja.sale("a6", kNoonMs - kWeekMs + 3 * kHourMs, 70, "CASH");
    ikeja.refund("r2", "a5", kNoonMs - kWeekMs - 2 * kHourMs, 5);
    ikeja.push();
    ikejaId = ikeja.shop().id;

    ShopFeed lekki(cloud, addCloudShop(cloud, "Lekki branch"), 2000);
    lekki.syncEvery(60);
    lekki.sale("b1", kNoonMs - kHourMs, 200, "TRANSFER");
    lekki.push();
    lekkiId = lekki.shop().id;

    yabaId = addCloudShop(cloud, "=Yaba, outlet").id;
    // Ikeja last synced five hours ago: over two of its two-hour intervals.
    DbPeek(cloud.dbPath())
        .exec("UPDATE cloud_shops SET last_synced_ms = " + std::to_string(kNoonMs - 5 * kHourMs) +
              " WHERE id = '" + ikejaId + "'");
  }

  static const json& shopIn(const json& list, const std::string& id) {
    for (const json& shop : list) {
      if (shop.value("id", json()) == id || shop.value("shopId", json()) == id) return shop;
    }
    throw std::runtime_error("no shop " + id + " in " + list.dump());
  }

  TestServer cloud;
  std::string ikejaId, lekkiId, yabaId;
};

TEST_F(Dashboard, PagesCarryTheirPolicyAndOnlyTheBuiltInFilesAreServed) {
  auto client = cloud.client();
  const auto page = client->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string policy = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "inline script";

  struct Asset {
    std::string path, type;
  };
  for (const Asset& asset :
       std::vector<Asset>{{"/assets/dashboard.js", "text/javascript; charset=utf-8"},
                          {"/assets/dashboard.css", "text/css; charset=utf-8"},
                          {"/assets/chart.min.js", "text/javascript; charset=utf-8"},
                          {"/assets/inter-regular.otf", "font/otf"}}) {
    const auto answer = client->Get(asset.path.c_str());
    ASSERT_TRUE(answer) << asset.path;
    EXPECT_EQ(answer->status, 200) << asset.path;
    EXPECT_EQ(answer->get_header_value("Content-Type"), asset.type) << asset.path;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << asset.path;
    if (asset.type.rfind("text/", 0) == 0 && asset.path != "/assets/chart.min.js") {
      // Nothing is fetched from another host.
      EXPECT_EQ(answer->body.find("://"), std::string::npos) << asset.path;
    }
  }
  std::ifstream chart("/usr/share/javascript/chart.js/chart.min.js", std::ios::binary);
  const std::string chartBytes{std::istreambuf_iterator<char>(chart), {}};
  EXPECT_EQ(client->Get("/assets/chart.min.js")->body, chartBytes);

  for (const char* path :
       {"/assets/index.html", "/assets/..%2f..%2fetc%2fpasswd", "/assets/%2e%2e",
        "/assets/nothing.js", "/assets/", "/index.html", "/assets/dashboard.js/x"}) {
    const auto answer = client->Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
  }

  // A shop's own server has no dashboard.
  TestServer shop;
  EXPECT_EQ(shop.get("/").status, 404);
}

TEST_F(Dashboard, SignInSetsAStrictHttpOnlyCookieAndTheTokenNeverReachesThePage) {
  DashboardClient client(cloud);
  EXPECT_EQ(client.get("/api/dashboard/session").status, 401);

  const auto answer = client.signIn("Owner@Example.com", "owner-pass");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::string cookie = answer.header("Set-Cookie");
  EXPECT_EQ(cookie.rfind("orvanta_dashboard=", 0), 0u) << cookie;
  for (const char* flag : {"; HttpOnly", "; SameSite=Strict", "; Path=/"}) {
    EXPECT_NE(cookie.find(flag), std::string::npos) << flag << " in " << cookie;
  }
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP: " << cookie;
  const std::string token = client.cookie().substr(client.cookie().find('=') + 1);
  ASSERT_GT(token.size(), 20u);
  EXPECT_EQ(answer.body.find(token), std::string::npos) << "the token is in the page's JSON";
  EXPECT_FALSE(answer.json.contains("token"));
  EXPECT_EQ(answer.json["user"]["role"], "SUPER_ADMIN");
  EXPECT_FALSE(client.csrf().empty());

  const auto session = client.get("/api/dashboard/session");
  EXPECT_EQ(session.status, 200) << session.body;
  EXPECT_EQ(session.json["csrfToken"], client.csrf());
  EXPECT_EQ(client.get("/api/dashboard/today").status, 200);

  // An API bearer token is not a dashboard session, and a forged cookie is nothing.
  const std::string bearer = cloud.login("owner@example.com", "owner-pass").token;
  const Reply withBearer = cloud.get("/api/dashboard/today", bearer);
  EXPECT_EQ(withBearer.status, 401) << withBearer.body;
  DashboardClient forged(cloud);
  forged.setCookie("orvanta_dashboard=" + token.substr(0, token.size() - 2) + "xx");
  EXPECT_EQ(forged.get("/api/dashboard/today").status, 401);

  const auto wrong = DashboardClient(cloud).signIn("owner@example.com", "not-it");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.header("Set-Cookie"), "");
}

TEST_F(Dashboard, ChangesWithoutTheSessionsCsrfTokenAreRefused) {
  DashboardClient client = owner();
  DashboardClient other = owner();
  ASSERT_NE(client.csrf(), other.csrf());
  const std::string none;
  for (const std::string* token : {&none, &other.csrf()}) {
    const auto refused = client.post("/api/dashboard/sign-out", json::object(), token);
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_EQ(client.get("/api/dashboard/session").status, 200) << "signed out anyway";
  }

  const auto out = client.post("/api/dashboard/sign-out", json::object());
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_NE(out.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(client.get("/api/dashboard/session").status, 401) << "the session outlived sign-out";
  EXPECT_EQ(other.get("/api/dashboard/session").status, 200);
}

TEST_F(Dashboard, OnlyTheOwnerAndAdministratorsMaySignIn) {
  struct Case {
    std::string role;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"ADMIN", 200}, {"SUPERVISOR", 403}, {"DATA_ENTRY", 403}, {"FRONT_DESK", 403}}) {
    const std::string email = "user-" + c.role + "@example.com";
    cloud.createUserInDb(c.role, email, "their-pass", c.role);
    DashboardClient client(cloud);
    const auto answer = client.signIn(email, "their-pass");
    EXPECT_EQ(answer.status, c.status) << c.role << " " << answer.body;
    if (c.status != 200) {
      EXPECT_EQ(answer.header("Set-Cookie"), "") << c.role;
      // Nor does an API session of that role work as the cookie.
      DashboardClient withApiToken(cloud);
      withApiToken.setCookie("orvanta_dashboard=" + cloud.login(email, "their-pass").token);
      EXPECT_EQ(withApiToken.get("/api/dashboard/today").status, 403) << c.role;
    }
  }
}

TEST_F(Dashboard, FailuresAtEitherSignInLockBoth) {
  cloud.createUserInDb("Admin", "admin@example.com", "admin-pass", "ADMIN");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(
        cloud.post("/api/auth/login", {{"email", "owner@example.com"}, {"password", "x"}}).status,
        401);
  }
  EXPECT_EQ(DashboardClient(cloud).signIn("owner@example.com", "owner-pass").status, 429);

  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(DashboardClient(cloud).signIn("ADMIN@example.com", "x").status, 401);
  }
  EXPECT_EQ(DashboardClient(cloud).signIn("admin@example.com", "admin-pass").status, 429);
  EXPECT_EQ(
      cloud.post("/api/auth/login", {{"email", "admin@example.com"}, {"password", "admin-pass"}})
          .status,
      429);
}

TEST_F(Dashboard, AShopsSyncKeyNeverSignsIn) {
  const CloudShop shop = addCloudShop(cloud, "Ikeja branch");
  DashboardClient asCookie(cloud);
  asCookie.setCookie("orvanta_dashboard=" + shop.key);
  EXPECT_EQ(asCookie.get("/api/dashboard/today").status, 401);
  EXPECT_EQ(cloud.get("/api/dashboard/today", shop.key).status, 401);
  for (const std::string& email : {shop.id, std::string("Ikeja branch"), std::string("")}) {
    EXPECT_EQ(DashboardClient(cloud).signIn(email, shop.key).status, 401) << email;
  }
}

TEST_F(Dashboard, TodayCountsAsTheZReportDoesBesideTheSameTimeLastWeek) {
  feedShops();
  DashboardClient client = owner();
  const auto answer = client.get("/api/dashboard/today");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json& today = answer.json;
  EXPECT_EQ(today["date"], "2025-06-10");
  EXPECT_EQ(today["comparedWith"], "2025-06-03");
  EXPECT_EQ(today["now"], "2025-06-10 12:00");

  const json& ikeja = shopIn(today["shops"], ikejaId);
  // Voided a3 left out, split a4 counted once at its total; r1 refunded today.
  EXPECT_EQ(ikeja["today"]["sales"], 3);
  EXPECT_EQ(ikeja["today"]["total"]["value"], 230.5);
  EXPECT_EQ(ikeja["today"]["total"]["text"], "\u20A6230.50");
  EXPECT_EQ(ikeja["today"]["average"]["text"], "\u20A676.83");
  EXPECT_EQ(ikeja["today"]["refundCount"], 1);
  EXPECT_EQ(ikeja["today"]["refunds"]["value"], 20);
  EXPECT_EQ(ikeja["today"]["net"]["text"], "\u20A6210.50");
  // A week ago up to noon: a5 and r2, not a6 sold at three.
  EXPECT_EQ(ikeja["lastWeek"]["sales"], 1);
  EXPECT_EQ(ikeja["lastWeek"]["total"]["value"], 40);
  EXPECT_EQ(ikeja["lastWeek"]["net"]["value"], 35);

  const json& lekki = shopIn(today["shops"], lekkiId);
  EXPECT_EQ(lekki["today"]["net"]["value"], 200);
  EXPECT_EQ(today["all"]["today"]["sales"], 4);
  EXPECT_EQ(today["all"]["today"]["net"]["text"], "\u20A6410.50");
  EXPECT_EQ(today["all"]["lastWeek"]["net"]["value"], 35);

  // Ikeja is five hours behind a two-hour interval; Lekki synced now; Yaba never did.
  EXPECT_TRUE(ikeja["stale"]);
  EXPECT_EQ(ikeja["lastSyncedAt"], "2025-06-10 07:00");
  EXPECT_FALSE(lekki["stale"]);
  EXPECT_EQ(lekki["syncIntervalMinutes"], 60);
  const json& yaba = shopIn(today["shops"], yabaId);
  EXPECT_TRUE(yaba["stale"]);
  EXPECT_EQ(yaba["lastSyncedAt"], nullptr);
  EXPECT_EQ(yaba["today"]["sales"], 0);

  const auto shops = client.get("/api/dashboard/shops");
  ASSERT_EQ(shops.status, 200) << shops.body;
  EXPECT_EQ(shopIn(shops.json["shops"], ikejaId)["stale"], true);
  EXPECT_EQ(shopIn(shops.json["shops"], lekkiId)["stale"], false);
}

TEST_F(Dashboard, SalesByDaySplitMethodsAndTheCsvHoldsTheSameRows) {
  feedShops();
  DashboardClient client = owner();
  const auto answer = client.get("/api/dashboard/sales?from=2025-06-03&to=2025-06-10");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json& rows = answer.json["rows"];
  ASSERT_EQ(rows.size(), 8u * 4u) << "a row per day for each of three shops and all";
  const auto rowOf = [&](const std::string& day, const json& shopId) {
    for (const json& row : rows) {
      if (row["day"] == day && row["shopId"] == shopId) return row;
    }
    throw std::runtime_error("no row " + day);
  };
  EXPECT_EQ(rowOf("2025-06-03", ikejaId)["sales"], 2);
  EXPECT_EQ(rowOf("2025-06-03", ikejaId)["total"]["value"], 110);
  EXPECT_EQ(rowOf("2025-06-03", ikejaId)["refunds"]["value"], 5);
  EXPECT_EQ(rowOf("2025-06-05", ikejaId)["sales"], 0);
  EXPECT_EQ(rowOf("2025-06-10", nullptr)["net"]["text"], "\u20A6410.50");

  const json& methods = answer.json["methods"];
  const json& ikeja = shopIn(methods, ikejaId);
  EXPECT_EQ(ikeja["CASH"]["value"], 100 + 30 + 40 + 70);
  EXPECT_EQ(ikeja["CARD"]["value"], 50.5);
  EXPECT_EQ(ikeja["TRANSFER"]["value"], 50);
  EXPECT_EQ(methods.back()["shopId"], nullptr);
  EXPECT_EQ(methods.back()["TRANSFER"]["text"], "\u20A6250.00");

  const auto csv = client.get("/api/dashboard/sales.csv?from=2025-06-03&to=2025-06-10");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(csv.header("Content-Disposition").find("sales-2025-06-03-to-2025-06-10.csv"),
            std::string::npos);
  std::vector<std::string> lines;
  std::istringstream stream(csv.body);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), rows.size() + 1);
  EXPECT_EQ(lines[0], "Day,Shop,Sales,Total,Average sale,Refunds,Net\r");
  const std::vector<std::string> expected = {
      "2025-06-10,Ikeja branch,3,230.50,76.83,20.00,210.50\r",
      "2025-06-10,\"'=Yaba, outlet\",0,0.00,0.00,0.00,0.00\r",
      "2025-06-10,All shops,4,430.50,107.63,20.00,410.50\r"};
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << csv.body;
  }

  // By week (Monday to Sunday, cut at the range's ends) and by month.
  const auto weeks = client.get("/api/dashboard/sales?from=2025-06-03&to=2025-06-10&by=week");
  ASSERT_EQ(weeks.status, 200) << weeks.body;
  ASSERT_EQ(weeks.json["rows"].size(), 2u * 4u);
  for (const json& row : weeks.json["rows"]) {
    if (row["shopId"] != ikejaId) continue;
    EXPECT_EQ(row["sales"], row["day"] == "2025-06-02" ? 2 : 3) << row;
    EXPECT_EQ(row["day"] == "2025-06-02" || row["day"] == "2025-06-09", true) << row;
  }
  const auto months = client.get("/api/dashboard/sales.csv?from=2025-06-03&to=2025-06-10&by=month");
  ASSERT_EQ(months.status, 200);
  EXPECT_EQ(months.body.substr(0, months.body.find('\r')),
            "Month,Shop,Sales,Total,Average sale,Refunds,Net");
  EXPECT_NE(months.body.find("2025-06,All shops,6,540.50,"), std::string::npos) << months.body;

  for (const char* query : {"?from=2025-06-10&to=2025-06-03", "?from=2025-6-1&to=2025-06-03",
                            "?from=2025-06-03&to=2025-06-10&by=year",
                            "?from=2024-01-01&to=2025-06-03", "?from=2025-02-30&to=2025-03-01"}) {
    EXPECT_EQ(client.get(std::string("/api/dashboard/sales") + query).status, 400) << query;
    EXPECT_EQ(client.get(std::string("/api/dashboard/sales.csv") + query).status, 400) << query;
  }
  EXPECT_EQ(DashboardClient(cloud).get("/api/dashboard/sales.csv").status, 401);
}

TEST_F(Dashboard, LaterChangesToASalesRowsMoveTheTakingsOfTheirDays) {
  ShopFeed shop(cloud, addCloudShop(cloud, "Ikeja branch"), 5000);
  shop.sale("c1", kNoonMs - 2 * kHourMs, 100, "CASH");
  shop.sale("c2", kNoonMs - 2 * kHourMs, 60, "SPLIT");
  shop.sale("c3", kNoonMs - kHourMs, 10, "CARD");
  shop.push();
  // The split sale's parts, a void, a removal and a refund, each in a later batch.
  shop.part("c2", 1, "CARD", 15);
  shop.part("c2", 2, "TRANSFER", 45);
  shop.push();
  shop.sale("c1", kNoonMs - 2 * kHourMs, 100, "CASH", "VOIDED");
  shop.push();
  shop.remove("sales", "c3");
  shop.refund("r9", "c2", kNoonMs - kHourMs / 2, 7.25);
  shop.push();

  DashboardClient client = owner();
  const auto sales = client.get("/api/dashboard/sales?from=2025-06-10&to=2025-06-10");
  ASSERT_EQ(sales.status, 200) << sales.body;
  const json& row = sales.json["rows"][0];
  EXPECT_EQ(row["sales"], 1) << row;
  EXPECT_EQ(row["total"]["value"], 60);
  EXPECT_EQ(row["refundCount"], 1);
  EXPECT_EQ(row["net"]["value"], 52.75);
  const json& methods = sales.json["methods"][0];
  EXPECT_EQ(methods["CASH"]["value"], 0) << methods;
  EXPECT_EQ(methods["CARD"]["value"], 15);
  EXPECT_EQ(methods["TRANSFER"]["value"], 45);
  EXPECT_EQ(client.get("/api/dashboard/today").json["all"]["today"]["net"]["value"], 52.75);
}

TEST_F(Dashboard, AnUpgradedCloudCountsTheRowsItAlreadyHeld) {
  feedShops();
  const auto figures = [&] {
    DashboardClient client = owner();
    return json{{"today", client.get("/api/dashboard/today").json},
                {"sales", client.get("/api/dashboard/sales?from=2025-06-03&to=2025-06-10").json}};
  };
  const json before = figures();
  ASSERT_EQ(before["today"]["all"]["today"]["sales"], 4) << before;
  cloud.stop();
  {
    DbPeek db(cloud.dbPath());
    db.exec("DROP INDEX cloud_sale_returns_day");
    db.exec("ALTER TABLE cloud_sale_returns DROP COLUMN local_day");
    db.exec("ALTER TABLE cloud_sale_returns DROP COLUMN created_ms");
    db.exec("DROP TABLE cloud_shop_days");
    db.exec("DELETE FROM schema_migrations WHERE version = 19");
  }
  const RunResult upgraded = migrateDeploy(cloud);
  ASSERT_EQ(upgraded.status, 0) << upgraded.output;
  cloud.restart();
  EXPECT_EQ(figures(), before);
}

TEST(DashboardTls, OverHttpsTheCookieIsSecureAndThePagesOwnOriginMayPost) {
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("orvanta-dashboard-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/make.sh") << R"(set -e
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key \
  -out server.pem -days 2 -subj "/CN=localhost" -addext "subjectAltName=IP:127.0.0.1"
)";
  ASSERT_EQ(std::system(("cd '" + folder + "' && bash make.sh >make.log 2>&1").c_str()), 0)
      << "see " << folder << "/make.log";
  TestServer cloud(
      {{"TLS_CERT_FILE", folder + "/server.pem"}, {"TLS_KEY_FILE", folder + "/server.key"}},
      {"cloud"});
  // The cloud closes the connection behind a refusal; the client's TLS goodbye on it must not kill
  // the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // A connection per request: the cloud closes one behind a refusal.
  struct Client {
    explicit Client(const std::string& folder, int port) : ssl("127.0.0.1", port) {
      ssl.set_ca_cert_path((folder + "/server.pem").c_str());
      ssl.enable_server_certificate_verification(true);
    }
    httplib::SSLClient ssl;
  };
  const auto post = [&](const std::string& path, const httplib::Headers& headers,
                        const std::string& body) {
    return Client(folder, cloud.port()).ssl.Post(path.c_str(), headers, body, "application/json");
  };
  const std::string origin = "https://127.0.0.1:" + std::to_string(cloud.port());
  const httplib::Headers fromPage = {{"Origin", origin}};
  const auto setup = post("/api/setup", fromPage,
                          json{{"businessName", "Test Shop"},
                               {"businessProfile", "RETAIL"},
                               {"ownerName", "Owner"},
                               {"ownerEmail", "owner@example.com"},
                               {"ownerPassword", "owner-pass"}}
                              .dump());
  ASSERT_TRUE(setup) << httplib::to_string(setup.error());
  ASSERT_EQ(setup->status, 201) << setup->body;

  const std::string credentials =
      json{{"email", "owner@example.com"}, {"password", "owner-pass"}}.dump();
  // A page of the plain-HTTP twin of the address is another origin.
  const auto otherOrigin =
      post("/api/dashboard/sign-in",
           {{"Origin", "http://127.0.0.1:" + std::to_string(cloud.port())}}, credentials);
  ASSERT_TRUE(otherOrigin);
  EXPECT_EQ(otherOrigin->status, 403);

  const auto signedIn = post("/api/dashboard/sign-in", fromPage, credentials);
  ASSERT_TRUE(signedIn);
  ASSERT_EQ(signedIn->status, 200) << signedIn->body;
  const std::string cookie = signedIn->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;

  httplib::Headers session = fromPage;
  session.emplace("Cookie", cookie.substr(0, cookie.find(';')));
  session.emplace("X-CSRF-Token", json::parse(signedIn->body)["csrfToken"].get<std::string>());
  const auto out = post("/api/dashboard/sign-out", session, "{}");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200) << out->body;
  EXPECT_NE(out->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
