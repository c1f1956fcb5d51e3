#include <gtest/gtest.h>

#include "hr_test_tools.h"
#include "test_server.h"

using nlohmann::json;
using namespace orvanta::test;

namespace {

class Staff : public ::testing::Test {
 protected:
  TestServer server;
  SignedIn owner = server.setupAndLogin();

  Reply create(const std::string& name, const std::string& email,
               const std::string& role = "FRONT_DESK", const std::string& token = {}) {
    return server.post("/api/staff",
                       {{"name", name}, {"email", email}, {"password", "secret1"}, {"role", role}},
                       token.empty() ? owner.token : token);
  }

  json listed() { return server.get("/api/staff", owner.token).json["staff"]; }
};

TEST_F(Staff, CodesAreIssuedInOrderAndNeverReused) {
  EXPECT_EQ(owner.user["staffCode"], "EMP-001");

  const Reply ada = create("  Ada Obi ", " ada@example.com ");
  ASSERT_EQ(ada.status, 201) << ada.body;
  EXPECT_EQ(ada.json["staff"]["staffCode"], "EMP-002");
  EXPECT_EQ(ada.json["staff"]["name"], "Ada Obi");
  EXPECT_EQ(ada.json["staff"]["email"], "ada@example.com");
  EXPECT_EQ(ada.json["staff"]["active"], true);

  const Reply ben = create("Ben", "ben@example.com", "SUPERVISOR");
  EXPECT_EQ(ben.json["staff"]["staffCode"], "EMP-003");
  ASSERT_EQ(
      server.del("/api/staff/" + ben.json["staff"]["id"].get<std::string>(), owner.token).status,
      200);
  EXPECT_EQ(create("Chi", "chi@example.com").json["staff"]["staffCode"], "EMP-004");

  const json staff = listed();
  ASSERT_EQ(staff.size(), 3u);
  EXPECT_EQ(staff[0]["staffCode"], "EMP-001");
  EXPECT_EQ(staff[0]["role"], "SUPER_ADMIN");
  EXPECT_EQ(staff[1]["staffCode"], "EMP-002");
  EXPECT_EQ(staff[2]["staffCode"], "EMP-004");
  for (const json& member : staff) {
    for (const char* key : {"id", "staffCode", "name", "email", "role"}) {
      EXPECT_TRUE(member[key].is_string()) << key;
    }
    EXPECT_TRUE(member["active"].is_boolean());
  }
}

TEST_F(Staff, InvalidAccountsAreRefusedAndNothingIsStored) {
  ASSERT_EQ(create("Ada", "ada@example.com").status, 201);
  struct Case {
    json body;
    int status;
    std::string error;
  };
  const json ok = {
      {"name", "Eve"}, {"email", "eve@example.com"}, {"password", "secret1"}, {"role", "ADMIN"}};
  auto with = [&](const char* key, json value) {
    json body = ok;
    body[key] = std::move(value);
    return body;
  };
  const std::vector<Case> cases = {
      {with("name", "  "), 400, "Name is required."},
      {with("email", "eve.example.com"), 400, "Enter a valid email address."},
      {with("email", "eve@example"), 400, "Enter a valid email address."},
      {with("email", "e ve@example.com"), 400, "Enter a valid email address."},
      {with("password", "12345"), 400, "The password must be at least 6 characters."},
      {with("role", "SUPER_ADMIN"), 400,
       "Role must be one of ADMIN, SUPERVISOR, DATA_ENTRY, FRONT_DESK."},
      {with("role", "CASHIER"), 400,
       "Role must be one of ADMIN, SUPERVISOR, DATA_ENTRY, FRONT_DESK."},
      {with("name", 7), 400, "Name must be text."},
      {with("email", "ADA@Example.com"), 409, "An account with this email already exists."},
  };
  for (const Case& c : cases) {
    const Reply reply = server.post("/api/staff", c.body, owner.token);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(listed().size(), 2u);
  // Six blanks are six characters.
  json blanks = ok;
  blanks["password"] = "      ";
  EXPECT_EQ(server.post("/api/staff", blanks, owner.token).status, 201);
}

TEST_F(Staff, NobodySwitchesOffThemselvesOrASuperAdmin) {
  const SignedIn admin = server.signIn("ADMIN");
  const std::string ownerId = owner.user["id"];
  const std::string adminId = admin.user["id"];
  struct Case {
    std::string token, target;
  };
  for (const Case& c :
       std::vector<Case>{{admin.token, adminId}, {admin.token, ownerId}, {owner.token, ownerId}}) {
    const Reply off = server.put("/api/staff/" + c.target, {{"active", false}}, c.token);
    EXPECT_EQ(off.status, 403) << c.target;
    EXPECT_EQ(server.del("/api/staff/" + c.target, c.token).status, 403) << c.target;
  }
  EXPECT_EQ(server.get("/api/auth/me", admin.token).status, 200);
  EXPECT_EQ(server.get("/api/auth/me", owner.token).status, 200);
  EXPECT_EQ(listed().size(), 2u);
  EXPECT_EQ(server.put("/api/staff/" + adminId, {{"active", "no"}}, owner.token).status, 400);
  EXPECT_EQ(server.put("/api/staff/no-such-id", {{"active", false}}, owner.token).status, 404);
}

// A role is changed on someone else's account, is logged, and counts from the next request.
TEST_F(Staff, AdminsChangeOtherPeoplesRoles) {
  ASSERT_EQ(create("Ada", "ada@example.com", "SUPERVISOR").status, 201);
  const SignedIn ada = server.login("ada@example.com", "secret1");
  const std::string adaId = ada.user["id"];
  EXPECT_EQ(server.get("/api/activity-log", ada.token).status, 200);

  const SignedIn admin = server.signIn("ADMIN");
  const Reply lowered = server.put("/api/staff/" + adaId, {{"role", "FRONT_DESK"}}, admin.token);
  ASSERT_EQ(lowered.status, 200) << lowered.body;
  EXPECT_EQ(lowered.json["staff"]["role"], "FRONT_DESK");
  EXPECT_EQ(server.get("/api/activity-log", ada.token).status, 403);  // the same session
  EXPECT_EQ(server.get("/api/auth/me", ada.token).json["user"]["role"], "FRONT_DESK");

  // The same role again changes nothing and logs nothing.
  ASSERT_EQ(server.put("/api/staff/" + adaId, {{"role", "FRONT_DESK"}}, owner.token).status, 200);
  Sql sql(server.dbPath());
  EXPECT_EQ(sql.count("SELECT COUNT(*) FROM activity_log WHERE action = 'STAFF_ROLE_CHANGED' "
                      "AND metadata = 'Ada (EMP-002), SUPERVISOR to FRONT_DESK'"),
            1);
  EXPECT_EQ(sql.count("SELECT COUNT(*) FROM activity_log WHERE action = 'STAFF_ROLE_CHANGED'"), 1);

  struct Case {
    std::string token, target;
    json role;
    int status;
    std::string message;
  };
  const std::string ownerId = owner.user["id"];
  const std::string adminId = admin.user["id"];
  for (const Case& c : std::vector<Case>{
           {admin.token, adminId, "SUPERVISOR", 403, "You can't change your own role."},
           {admin.token, ownerId, "ADMIN", 403, "A super admin's role can't be changed."},
           {owner.token, ownerId, "ADMIN", 403, "You can't change your own role."},
           {owner.token, adaId, "SUPER_ADMIN", 400,
            "Role must be one of ADMIN, SUPERVISOR, DATA_ENTRY, FRONT_DESK."},
           {ada.token, adaId, "ADMIN", 403, "You don't have permission to do that."},
       }) {
    const Reply refused = server.put("/api/staff/" + c.target, {{"role", c.role}}, c.token);
    EXPECT_EQ(refused.status, c.status) << c.message;
    EXPECT_EQ(refused.error(), c.message);
  }
  EXPECT_EQ(listed()[0]["role"], "SUPER_ADMIN");
  EXPECT_EQ(server.get("/api/auth/me", admin.token).json["user"]["role"], "ADMIN");
}

TEST_F(Staff, DeactivationAndDeletionEndSessionsAtOnce) {
  ASSERT_EQ(create("Ada", "ada@example.com").status, 201);
  SignedIn ada = server.login("ada@example.com", "secret1");
  const std::string id = ada.user["id"];
  ASSERT_EQ(server.get("/api/auth/me", ada.token).status, 200);

  const Reply off = server.put("/api/staff/" + id, {{"active", false}}, owner.token);
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.json["staff"]["active"], false);
  EXPECT_EQ(server.get("/api/auth/me", ada.token).status, 401);
  const Reply refused =
      server.post("/api/auth/login", {{"email", "ada@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(listed()[1]["active"], false);

  ASSERT_EQ(server.put("/api/staff/" + id, {{"active", true}}, owner.token).status, 200);
  ada = server.login("ada@example.com", "secret1");
  ASSERT_EQ(server.get("/api/auth/me", ada.token).status, 200);

  ASSERT_EQ(server.del("/api/staff/" + id, owner.token).status, 200);
  EXPECT_EQ(server.get("/api/auth/me", ada.token).status, 401);
  EXPECT_NE(server.post("/api/auth/login", {{"email", "ada@example.com"}, {"password", "secret1"}})
                .status,
            200);
  EXPECT_EQ(listed().size(), 1u);
  EXPECT_EQ(server.get("/api/payroll/profile/" + id, owner.token).status, 404);
  EXPECT_EQ(server.del("/api/staff/" + id, owner.token).status, 404);

  Sql sql(server.dbPath());
  for (const char* action :
       {"STAFF_CREATED", "STAFF_DEACTIVATED", "STAFF_REACTIVATED", "STAFF_DELETED"}) {
    EXPECT_EQ(sql.count(std::string("SELECT COUNT(*) FROM activity_log WHERE action = '") + action +
                        "' AND metadata LIKE 'Ada (EMP-002)%'"),
              1)
        << action;
  }
  // The e-mail of a deleted account is free again.
  EXPECT_EQ(create("Ada Again", "ada@example.com").status, 201);
}

TEST_F(Staff, OnlyAdminsReachStaffAndPayroll) {
  const SignedIn supervisor = server.signIn("SUPERVISOR");
  const std::string id = owner.user["id"];
  EXPECT_EQ(server.get("/api/staff", supervisor.token).status, 403);
  EXPECT_EQ(create("X", "x@example.com", "ADMIN", supervisor.token).status, 403);
  EXPECT_EQ(server.get("/api/payroll/profile/" + id, supervisor.token).status, 403);
  EXPECT_EQ(server.get("/api/payroll/id-card/" + id, supervisor.token).status, 403);
  EXPECT_EQ(server.get("/api/staff").status, 401);
  const SignedIn admin = server.signIn("ADMIN");
  EXPECT_EQ(server.get("/api/payroll/profile/" + id, admin.token).status, 200);
}

TEST_F(Staff, ProfileIsUpsertedAndValidated) {
  const std::string id = create("Ada", "ada@example.com").json["staff"]["id"];
  const std::string path = "/api/payroll/profile/" + id;
  Reply reply = server.get(path, owner.token);
  ASSERT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.json.contains("profile"));
  EXPECT_TRUE(reply.json["profile"].is_null());

  const json full = {{"phone", " 0803 000 0000 "},
                     {"address", "12 Allen Avenue"},
                     {"salary", 45000.5},
                     {"salaryFrequency", "MONTHLY"},
                     {"employmentDate", "2024-02-01T00:00:00.000"},
                     {"guarantorName", "Uche"},
                     {"guarantorPhone", nullptr},
                     {"guarantorAddress", ""},
                     {"guarantorRelationship", "Brother"}};
  reply = server.put(path, full, owner.token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  reply = server.get(path, owner.token);
  json profile = reply.json["profile"];
  EXPECT_EQ(profile["phone"], "0803 000 0000");
  EXPECT_EQ(profile["salary"], 45000.5);
  EXPECT_EQ(profile["salaryFrequency"], "MONTHLY");
  EXPECT_EQ(profile["employmentDate"], "2024-02-01T00:00:00.000");
  EXPECT_TRUE(profile["guarantorPhone"].is_null());
  EXPECT_TRUE(profile["guarantorAddress"].is_null());
  EXPECT_EQ(profile["guarantorRelationship"], "Brother");

  // A second save updates the one record; members sent as null clear, members left out stay.
  ASSERT_EQ(
      server.put(path, {{"salary", nullptr}, {"salaryFrequency", "WEEKLY"}}, owner.token).status,
      200);
  profile = server.get(path, owner.token).json["profile"];
  EXPECT_TRUE(profile["salary"].is_null());
  EXPECT_EQ(profile["salaryFrequency"], "WEEKLY");
  EXPECT_EQ(profile["phone"], "0803 000 0000");
  EXPECT_EQ(Sql(server.dbPath()).count("SELECT COUNT(*) FROM staff_profiles"), 1);

  struct Case {
    json body;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{{"salary", -1}}, "Salary can't be negative."},
           {{{"salary", "45000"}}, "Salary must be a number."},
           {{{"salaryFrequency", "YEARLY"}}, "Frequency must be one of MONTHLY, WEEKLY, DAILY."},
           {{{"employmentDate", "next week"}},
            "Employment date must be an ISO-8601 date, e.g. 2025-03-07."},
           {{{"phone", 803}}, "Phone must be text."}}) {
    const Reply bad = server.put(path, c.body, owner.token);
    EXPECT_EQ(bad.status, 400) << c.body.dump();
    EXPECT_EQ(bad.error(), c.error);
  }
  EXPECT_EQ(server.get(path, owner.token).json["profile"], profile);
  EXPECT_EQ(server.put("/api/payroll/profile/nobody", full, owner.token).status, 404);
}

TEST_F(Staff, LedgerBalanceCountsWhatIsOwedLessRepayments) {
  const std::string id = create("Ada", "ada@example.com").json["staff"]["id"];
  const std::string path = "/api/payroll/payments/" + id;
  Reply reply = server.get(path, owner.token);
  EXPECT_EQ(reply.json["payments"], json::array());
  EXPECT_EQ(reply.json["balanceOwed"], 0);

  struct Entry {
    const char* type;
    double amount;
  };
  for (const Entry& e : std::vector<Entry>{{"LOAN", 5000},
                                           {"ADVANCE", 1000.5},
                                           {"SALARY", 30000},
                                           {"DEBT", 250},
                                           {"REPAYMENT", 2000.25}}) {
    const Reply recorded =
        server.post("/api/payroll/payments",
                    {{"userId", id},
                     {"type", e.type},
                     {"amount", e.amount},
                     {"note", e.type == std::string("LOAN") ? json("rent") : json(nullptr)}},
                    owner.token);
    ASSERT_EQ(recorded.status, 201) << recorded.body;
  }
  reply = server.get(path, owner.token);
  ASSERT_EQ(reply.json["payments"].size(), 5u);
  EXPECT_DOUBLE_EQ(reply.json["balanceOwed"].get<double>(), 4250.25);
  std::string previous = "9999";
  for (const json& payment : reply.json["payments"]) {
    EXPECT_LE(payment["createdAt"].get<std::string>(), previous);  // newest first
    previous = payment["createdAt"];
    EXPECT_EQ(payment["recordedByName"], "Owner");
    if (payment["type"] == "LOAN") {
      EXPECT_EQ(payment["note"], "rent");
    }
  }

  struct Case {
    json body;
    int status;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{{"userId", id}, {"type", "LOAN"}, {"amount", 0}}, 400, "Enter a valid amount."},
           {{{"userId", id}, {"type", "LOAN"}, {"amount", -5}}, 400, "Enter a valid amount."},
           {{{"userId", id}, {"type", "LOAN"}, {"amount", "abc"}}, 400, "Amount must be a number."},
           {{{"userId", id}, {"type", "LOAN"}}, 400, "Enter a valid amount."},
           {{{"userId", id}, {"type", "BONUS"}, {"amount", 5}},
            400,
            "Type must be one of SALARY, LOAN, DEBT, ADVANCE, REPAYMENT."},
           {{{"userId", "nobody"}, {"type", "LOAN"}, {"amount", 5}},
            404,
            "Staff member not found."}}) {
    const Reply bad = server.post("/api/payroll/payments", c.body, owner.token);
    EXPECT_EQ(bad.status, c.status) << c.body.dump();
    EXPECT_EQ(bad.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(server.get(path, owner.token).json["payments"].size(), 5u);
  EXPECT_EQ(Sql(server.dbPath())
                .count("SELECT COUNT(*) FROM activity_log WHERE action = 'STAFF_PAYMENT_RECORDED'"),
            5);
}

}  // namespace
