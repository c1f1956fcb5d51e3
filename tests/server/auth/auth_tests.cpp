#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "sql_file.h"
#include "test_server.h"

using orvanta::test::Reply;
using orvanta::test::runSql;
using orvanta::test::TestServer;

namespace {

const nlohmann::json kSetupBody = {{"businessName", "Corner Shop"},
                                   {"businessProfile", "PHARMACY"},
                                   {"ownerName", "Ada Owner"},
                                   {"ownerEmail", "Ada@Example.com"},
                                   {"ownerPassword", "secret-1"}};

TEST(Setup, RunsOnceThenRefusesWith409) {
  TestServer server;
  EXPECT_EQ(server.get("/api/setup/status").json, nlohmann::json({{"needsSetup", true}}));

  const Reply created = server.post("/api/setup", kSetupBody);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json["user"]["staffCode"], "EMP-001");
  EXPECT_EQ(created.json["user"]["role"], "SUPER_ADMIN");
  EXPECT_EQ(server.get("/api/setup/status").json, nlohmann::json({{"needsSetup", false}}));

  nlohmann::json second = kSetupBody;
  second["ownerEmail"] = "someone@else.com";
  const Reply again = server.post("/api/setup", second);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), "This install is already set up.");
  EXPECT_EQ(runSql(server.dbPath(), "SELECT COUNT(*) FROM users").value, "1");

  // The business starts with its settings and attendance policy.
  const auto owner = server.login("ada@example.com", "secret-1");
  const Reply settings = server.get("/api/settings", owner.token);
  EXPECT_EQ(settings.json["settings"]["softwareName"], "Orvanta");
  EXPECT_EQ(settings.json["settings"]["businessProfile"], "PHARMACY");
  EXPECT_EQ(settings.json["settings"]["businessName"], "Corner Shop");
  EXPECT_EQ(settings.json["settings"]["taxRate"], 0.0);  // not asked: 0 % and the naira
  EXPECT_EQ(settings.json["settings"]["currencySymbol"], "\u20A6");
  EXPECT_EQ(runSql(server.dbPath(),
                   "SELECT resumption_time || checkout_time || late_grace_minutes "
                   "FROM attendance_policy")
                .value,
            "08:0017:000");
}

TEST(Setup, StoresTheVatRateAndCurrencyAsked) {
  TestServer server;
  nlohmann::json body = kSetupBody;
  body["taxRate"] = 7.5;
  body["currencySymbol"] = " GH\u20B5 ";
  ASSERT_EQ(server.post("/api/setup", body).status, 201);
  const auto owner = server.login("ada@example.com", "secret-1");
  const nlohmann::json settings = server.get("/api/settings", owner.token).json["settings"];
  EXPECT_EQ(settings["taxRate"], 7.5);
  EXPECT_EQ(settings["currencySymbol"], "GH\u20B5");
}

TEST(Setup, RefusesBadInputAndStoresNothing) {
  TestServer server;
  struct Case {
    const char* key;
    nlohmann::json value;
    const char* error;
  };
  const Case cases[] = {
      {"businessName", "   ", "Enter your business name."},
      {"ownerName", nullptr, "Enter your name and email — this becomes your super admin login."},
      {"ownerEmail", "not-an-email", "Enter a valid email address."},
      {"ownerPassword", "12345", "Password must be at least 6 characters."},
      {"businessProfile", "BAKERY",
       "Business profile must be one of RETAIL, PHARMACY, RESTAURANT, HOTEL."},
      {"businessName", 42, "Business name must be text."},
      {"taxRate", 101, "Tax rate must be between 0 and 100."},
      {"taxRate", -1, "Tax rate must be between 0 and 100."},
      {"taxRate", "7.5", "Tax rate must be a number."},
      {"currencySymbol", "NAIRA-NAIRA", "Currency symbol is too long (at most 8 characters)."},
  };
  for (const Case& c : cases) {
    nlohmann::json body = kSetupBody;
    body[c.key] = c.value;
    const Reply reply = server.post("/api/setup", body);
    EXPECT_EQ(reply.status, 400) << c.key;
    EXPECT_EQ(reply.error(), c.error) << c.key;
  }
  EXPECT_EQ(server.get("/api/setup/status").json["needsSetup"], true);
}

class SignedInServer : public ::testing::Test {
 protected:
  TestServer server;
};

TEST_F(SignedInServer, LoginMeLogoutEndsTheSession) {
  const auto owner = server.setupAndLogin();
  EXPECT_EQ(owner.user["email"], "owner@example.com");
  EXPECT_EQ(owner.user["staffCode"], "EMP-001");
  EXPECT_TRUE(owner.user["tenantId"].is_string());

  const Reply me = server.get("/api/auth/me", owner.token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json["user"], owner.user);

  EXPECT_EQ(server.post("/api/auth/logout", nlohmann::json::object(), owner.token).status, 200);
  const Reply after = server.get("/api/auth/me", owner.token);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.error(), "Your session has ended. Please sign in again.");

  // Sign-in and sign-out are in the log, with the terminal.
  EXPECT_EQ(runSql(server.dbPath(),
                   "SELECT COUNT(*) FROM activity_log WHERE action IN ('LOGIN', 'LOGOUT') "
                   "AND terminal_id = 'test-terminal'")
                .value,
            "2");
}

TEST_F(SignedInServer, RefusesTokensThatAreNotOursOrWhoseSessionEnded) {
  const auto owner = server.setupAndLogin();
  std::string tampered = owner.token;
  tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
  for (const std::string& token : {std::string("garbage"), tampered, std::string("a.b.c")}) {
    EXPECT_EQ(server.get("/api/auth/me", token).status, 401) << token;
  }
  EXPECT_EQ(server.get("/api/auth/me").status, 401);

  // 12 hours without a request ends the session.
  runSql(server.dbPath(), "UPDATE sessions SET last_seen_ms = last_seen_ms - 13 * 3600 * 1000");
  EXPECT_EQ(server.get("/api/auth/me", owner.token).status, 401);
}

TEST_F(SignedInServer, WrongPasswordAndUnknownEmailAnswerTheSame401) {
  server.setupAndLogin();
  for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
           {"owner@example.com", "wrong"}, {"nobody@example.com", "owner-pass"}, {"", ""}}) {
    const Reply reply = server.post("/api/auth/login", {{"email", email}, {"password", password}});
    EXPECT_EQ(reply.status, 401) << email;
    EXPECT_EQ(reply.error(), "Invalid email or password.");
  }
  // E-mail case and surrounding spaces do not matter.
  EXPECT_EQ(
      server
          .post("/api/auth/login", {{"email", "  OWNER@example.com "}, {"password", "owner-pass"}})
          .status,
      200);
}

TEST_F(SignedInServer, FiveFailuresLockTheEmailOut) {
  server.setupAndLogin();
  const nlohmann::json wrong = {{"email", "owner@example.com"}, {"password", "nope"}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(server.post("/api/auth/login", wrong).status, 401);
  const Reply locked =
      server.post("/api/auth/login", {{"email", "owner@example.com"}, {"password", "owner-pass"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.error(), "Too many failed sign-in attempts. Try again in a few minutes.");

  // Another account is not affected.
  server.createUserInDb("Sam", "sam@example.com", "sam-pass", "SUPERVISOR");
  EXPECT_EQ(server.post("/api/auth/login", {{"email", "sam@example.com"}, {"password", "sam-pass"}})
                .status,
            200);

  // Once the failures are older than the lockout, signing in works again.
  runSql(server.dbPath(), "UPDATE login_failures SET failed_ms = failed_ms - 31 * 60 * 1000");
  EXPECT_EQ(
      server.post("/api/auth/login", {{"email", "owner@example.com"}, {"password", "owner-pass"}})
          .status,
      200);
}

TEST_F(SignedInServer, DeactivatedAccountIsRefusedAndLosesItsSession) {
  const auto clerk = server.signIn("FRONT_DESK");
  runSql(server.dbPath(), "UPDATE users SET active = 0 WHERE role = 'FRONT_DESK'");
  EXPECT_EQ(server.get("/api/auth/me", clerk.token).status, 401);
  const Reply login =
      server.post("/api/auth/login", {{"email", clerk.email}, {"password", clerk.password}});
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(login.error(), "This account has been deactivated.");
  // A wrong password still says nothing about the account.
  EXPECT_EQ(server.post("/api/auth/login", {{"email", clerk.email}, {"password", "x"}}).status,
            401);
}

TEST_F(SignedInServer, SuperAdminPresenceFollowsRecentRequests) {
  const auto supervisor = server.signIn("SUPERVISOR");  // the owner signed in on the way
  EXPECT_EQ(server.get("/api/auth/superadmin-presence", supervisor.token).json,
            nlohmann::json({{"superAdminActive", true}}));
  runSql(server.dbPath(),
         "UPDATE sessions SET last_seen_ms = last_seen_ms - 16 * 60 * 1000 WHERE user_id IN "
         "(SELECT id FROM users WHERE role = 'SUPER_ADMIN')");
  EXPECT_EQ(server.get("/api/auth/superadmin-presence", supervisor.token).json,
            nlohmann::json({{"superAdminActive", false}}));
}

// Who may call the routes of this area (the access table, by role).
TEST_F(SignedInServer, RoleTable) {
  const std::vector<std::string> roles = {"SUPER_ADMIN", "ADMIN", "SUPERVISOR", "DATA_ENTRY",
                                          "FRONT_DESK"};
  std::map<std::string, std::string> tokens;
  for (const auto& role : roles) tokens[role] = server.signIn(role).token;

  struct RouteCase {
    std::string method;
    std::string path;
    std::string body;
    std::set<std::string> allowed;
  };
  const std::set<std::string> everyone(roles.begin(), roles.end());
  const std::vector<RouteCase> cases = {
      {"GET", "/api/auth/me", "", everyone},
      {"GET", "/api/auth/superadmin-presence", "", everyone},
      {"GET", "/api/settings", "", everyone},
      {"PUT", "/api/settings", R"({"taxRate": 5})", {"SUPER_ADMIN", "ADMIN"}},
      {"POST", "/api/settings/sync-now", "", {"SUPER_ADMIN", "ADMIN"}},
      {"GET", "/api/activity-log", "", {"SUPER_ADMIN", "ADMIN", "SUPERVISOR"}},
      {"GET", "/api/backup/export", "", {"SUPER_ADMIN"}},
      {"POST", "/api/backup/import", "not a backup", {"SUPER_ADMIN"}},
  };
  for (const auto& c : cases) {
    const Reply anonymous = server.send(c.method, c.path, c.body, "application/json");
    EXPECT_EQ(anonymous.status, 401) << c.method << " " << c.path;
    for (const auto& role : roles) {
      const Reply reply = server.send(c.method, c.path, c.body, "application/json", tokens[role]);
      if (c.allowed.count(role) != 0) {
        EXPECT_NE(reply.status, 403) << c.method << " " << c.path << " as " << role;
        EXPECT_NE(reply.status, 401) << c.method << " " << c.path << " as " << role;
      } else {
        EXPECT_EQ(reply.status, 403) << c.method << " " << c.path << " as " << role;
        EXPECT_EQ(reply.error(), "You don't have permission to do that.");
      }
    }
  }
  // Logout last: it ends the session it is called with.
  for (const auto& role : roles) {
    EXPECT_EQ(server.post("/api/auth/logout", nlohmann::json::object(), tokens[role]).status, 200);
  }
}

}  // namespace
