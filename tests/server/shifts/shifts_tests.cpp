#include "sales_fixture.h"

#include <orvanta/numbers.h>

#include <string>
#include <vector>

using nlohmann::json;
using orvanta::round2;
using namespace orvanta::test;

namespace {

class Shifts : public SalesFixture {
 protected:
  // A request from another till (or, with an empty terminal, from one without an id).
  Reply from(const std::string& terminal, const std::string& method, const std::string& path,
             const json& body, const std::string& token) const {
    httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    if (!terminal.empty()) headers.emplace("x-terminal-id", terminal);
    return server.sendWithHeaders(method, path, headers, body.dump());
  }

  json open(double openingFloat, const std::string& token) {
    const Reply reply = server.post("/api/shifts", {{"openingFloat", openingFloat}}, token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json["shift"];
  }

  json current() { return server.get("/api/shifts/current", owner).json["shift"]; }
};

// Every cash move of a shift, replayed on the side, must give the drawer the shift expects.
TEST_F(Shifts, ExpectedCashMatchesAReplayOfSalesRefundsAndMovements) {
  const std::string item = product("Item", 1000.0, 100);  // 1,075.00 with VAT
  const std::string cheap = product("Cheap", 3.33, 100);  // 3.58 with VAT
  EXPECT_TRUE(current().is_null());
  const json shift = open(5000, owner);
  EXPECT_EQ(shift["status"], "OPEN");
  EXPECT_EQ(shift["expectedCash"], 5000.0);
  EXPECT_TRUE(shift["countedCash"].is_null());
  const std::string shiftPath = "/api/shifts/" + shift["id"].get<std::string>();

  double cash = 5000, card = 0, transfer = 0, in = 0, out = 0, cashRefunds = 0;
  long long sales = 0, refunds = 0;
  std::vector<json> sold;
  const auto sell = [&](json body) {
    const Reply reply = server.post("/api/sales", body, owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    const json& receipt = reply.json["receipt"];
    ++sales;
    if (receipt["paymentMethod"] == "SPLIT") {
      for (const auto& part : receipt["payments"]) {
        double& figure = part["method"] == "CASH"   ? cash
                         : part["method"] == "CARD" ? card
                                                    : transfer;
        figure = round2(figure + part["appliedAmount"].get<double>());
      }
    } else {
      double& figure = receipt["paymentMethod"] == "CASH"   ? cash
                       : receipt["paymentMethod"] == "CARD" ? card
                                                            : transfer;
      figure = round2(figure + receipt["total"].get<double>());
    }
    sold.push_back(reply.json["sale"]);
  };
  const auto giveBack = [&](const json& sale, int units, const char* method) {
    const Reply reply =
        server.post("/api/sales/" + sale["id"].get<std::string>() + "/returns",
                    {{"items", {{{"saleLineId", sale["items"][0]["id"]}, {"quantity", units}}}},
                     {"reason", "Faulty"},
                     {"refundMethod", method}},
                    owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(reply.json["return"]["shiftId"], shift["id"]);
    const double amount = reply.json["return"]["refundTotal"].get<double>();
    ++refunds;
    if (std::string(method) == "CASH") cashRefunds = round2(cashRefunds + amount);
    if (std::string(method) == "CARD") card = round2(card - amount);
    if (std::string(method) == "TRANSFER") transfer = round2(transfer - amount);
  };
  const auto move = [&](const char* type, double amount) {
    const Reply reply =
        server.post(shiftPath + "/cash-movements",
                    {{"type", type}, {"amount", amount}, {"reason", "Float"}}, owner);
    EXPECT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(reply.json["movement"]["amount"], amount);
    (std::string(type) == "IN" ? in : out) += amount;
  };

  sell({{"items", {line(item, 2)}}, {"paymentMethod", "CASH"}, {"amountTendered", 3000}});
  sell({{"items", {line(cheap, 3)}}, {"paymentMethod", "CARD"}});
  sell({{"items", {line(item, 1)}},
        {"paymentMethod", "SPLIT"},
        {"payments",
         {{{"method", "CARD"}, {"amount", 500}}, {{"method", "CASH"}, {"amount", 1000}}}}});
  sell({{"items", {line(cheap, 7)}}, {"paymentMethod", "TRANSFER"}});
  move("IN", 200);
  giveBack(sold[0], 1, "CASH");
  giveBack(sold[1], 2, "CARD");
  move("OUT", 1000.5);
  giveBack(sold[3], 7, "TRANSFER");

  // Left out: a sale voided in the shift and a sale on another till.
  sell({{"items", {line(cheap, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 10}});
  ASSERT_EQ(server
                .post("/api/sales/" + sold.back()["id"].get<std::string>() + "/void",
                      json{{"reason", "Rung up twice"}}, owner)
                .status,
            200);
  --sales;
  cash = round2(cash - sold.back()["total"].get<double>());
  ASSERT_EQ(
      from("till-2", "POST", "/api/sales",
           {{"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 2000}}, owner)
          .status,
      201);

  const double expected = round2(cash - cashRefunds + in - out);
  const json running = current();
  EXPECT_EQ(running["cashSales"], round2(cash - 5000));
  EXPECT_EQ(running["cashRefunds"], cashRefunds);
  EXPECT_EQ(running["cashIn"], in);
  EXPECT_EQ(running["cashOut"], out);
  EXPECT_EQ(running["expectedCash"], expected);
  EXPECT_EQ(running["cardTotal"], card);
  EXPECT_EQ(running["transferTotal"], transfer);
  EXPECT_EQ(running["salesCount"], sales);
  EXPECT_EQ(running["refundCount"], refunds);
  EXPECT_EQ(running["movements"].size(), 2u);

  // Ten short at the count; the report keeps its figures even if a sale is voided later.
  const Reply closed = server.post(shiftPath + "/close", {{"countedCash", expected - 10}}, owner);
  ASSERT_EQ(closed.status, 200) << closed.body;
  const json& report = closed.json["shift"];
  EXPECT_EQ(report["status"], "CLOSED");
  EXPECT_EQ(report["expectedCash"], expected);
  EXPECT_EQ(report["countedCash"], round2(expected - 10));
  EXPECT_EQ(report["overShort"], -10.0);
  EXPECT_EQ(report["closedByName"], "Owner");
  EXPECT_TRUE(current().is_null());
  ASSERT_EQ(server
                .post("/api/sales/" + sold[2]["id"].get<std::string>() + "/void",
                      json{{"reason", "Rung up twice"}}, owner)
                .status,
            200);
  const Reply listed = server.get("/api/shifts", server.signIn("SUPERVISOR").token);
  ASSERT_EQ(listed.status, 200);
  ASSERT_EQ(listed.json["shifts"].size(), 1u);
  EXPECT_EQ(listed.json["shifts"][0], report);
  EXPECT_EQ(DbPeek(server.dbPath())
                .count("SELECT COUNT(*) FROM activity_log WHERE action LIKE 'SHIFT_%'"),
            4);
}

TEST_F(Shifts, RefusalsAndRoles) {
  const std::string frontDesk = server.signIn("FRONT_DESK").token;
  EXPECT_EQ(from("", "POST", "/api/shifts", {{"openingFloat", 0}}, owner).error(),
            "This till has no terminal id.");
  EXPECT_EQ(from("", "GET", "/api/shifts/current", nullptr, owner).json["shift"], nullptr);
  for (const auto& [body, error] : std::vector<std::pair<json, std::string>>{
           {json::object(), "Opening float is required."},
           {{{"openingFloat", nullptr}}, "Opening float is required."},
           {{{"openingFloat", -1}}, "Opening float can't be negative."},
           {{{"openingFloat", "100"}}, "Opening float must be a number."}}) {
    const Reply reply = server.post("/api/shifts", body, owner);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.error(), error);
  }
  EXPECT_EQ(
      server.post("/api/shifts", {{"openingFloat", 0}}, server.signIn("DATA_ENTRY").token).status,
      403);
  // A front-desk clerk sells, so opens and closes the drawer; the list is for managers.
  const json shift = open(0, frontDesk);
  const std::string path = "/api/shifts/" + shift["id"].get<std::string>();
  EXPECT_EQ(server.get("/api/shifts", frontDesk).status, 403);
  const Reply twice = server.post("/api/shifts", {{"openingFloat", 0}}, owner);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.error(), "A shift is already open on this till.");
  // Another till opens its own.
  EXPECT_EQ(from("till-2", "POST", "/api/shifts", {{"openingFloat", 0}}, owner).status, 201);

  const json good = {{"type", "OUT"}, {"amount", 50}, {"reason", "Change run"}};
  struct Case {
    json body;
    const char* error;
  };
  const std::vector<Case> movements = {
      {{{"amount", 50}, {"reason", "x"}}, "Type must be one of IN, OUT."},
      {{{"type", "SIDEWAYS"}, {"amount", 50}, {"reason", "x"}}, "Type must be one of IN, OUT."},
      {{{"type", "IN"}, {"amount", 0}, {"reason", "x"}}, "Amount must be more than 0."},
      {{{"type", "IN"}, {"amount", "5"}, {"reason", "x"}}, "Amount must be more than 0."},
      {{{"type", "IN"}, {"reason", "x"}}, "Amount must be more than 0."},
      {{{"type", "IN"}, {"amount", 5}, {"reason", " "}}, "Enter a reason for the cash movement."},
      {{{"type", "IN"}, {"amount", 5}}, "Enter a reason for the cash movement."},
  };
  for (const auto& c : movements) {
    const Reply reply = server.post(path + "/cash-movements", c.body, frontDesk);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(server.post("/api/shifts/nope/cash-movements", good, owner).error(),
            "Shift not found.");
  const Reply elsewhere = from("till-2", "POST", path + "/cash-movements", good, owner);
  EXPECT_EQ(elsewhere.status, 409);
  EXPECT_EQ(elsewhere.error(), "This shift belongs to another till.");
  EXPECT_EQ(from("till-2", "POST", path + "/close", {{"countedCash", 0}}, owner).status, 409);

  EXPECT_EQ(server.post(path + "/close", json::object(), frontDesk).error(),
            "Counted cash is required.");
  EXPECT_EQ(server.post(path + "/close", {{"countedCash", -1}}, frontDesk).error(),
            "Counted cash can't be negative.");
  EXPECT_EQ(DbPeek(server.dbPath()).count("SELECT COUNT(*) FROM shift_cash_movements"), 0);
  const Reply closed = server.post(path + "/close", {{"countedCash", 20}}, frontDesk);
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json["shift"]["overShort"], 20.0);
  const Reply again = server.post(path + "/close", {{"countedCash", 20}}, frontDesk);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), "This shift is already closed.");
  const Reply late = server.post(path + "/cash-movements", good, frontDesk);
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.error(), "This shift is closed.");
}

TEST_F(Shifts, TheRequireShiftSettingStopsSalesAndRefundsWithoutAnOpenShift) {
  const std::string item = product("Item", 100.0, 10);
  const json card = {{"items", {line(item, 1)}}, {"paymentMethod", "CARD"}};
  // Off by default: today's flow.
  EXPECT_EQ(server.get("/api/settings", owner).json["settings"]["requireOpenShift"], false);
  const Reply before = server.post("/api/sales", card, owner);
  ASSERT_EQ(before.status, 201);

  const Reply set =
      server.put("/api/settings", {{"requireOpenShift", true}}, server.signIn("ADMIN").token);
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.json["settings"]["requireOpenShift"], true);
  const Reply refused = server.post("/api/sales", card, owner);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "Open a shift on this till first.");
  const json sale = before.json["sale"];
  const json giveBack = {{"items", {{{"saleLineId", sale["items"][0]["id"]}, {"quantity", 1}}}},
                         {"reason", "x"}};
  const std::string returns = "/api/sales/" + sale["id"].get<std::string>() + "/returns";
  EXPECT_EQ(server.post(returns, giveBack, owner).error(), "Open a shift on this till first.");
  EXPECT_EQ(stockOf(item), 9.0);
  EXPECT_EQ(server.get("/api/sales", owner).json["sales"].size(), 1u);

  open(100, owner);
  EXPECT_EQ(server.post("/api/sales", card, owner).status, 201);
  EXPECT_EQ(server.post(returns, giveBack, owner).status, 201);
  EXPECT_EQ(current()["salesCount"], 1);
  EXPECT_EQ(current()["refundCount"], 1);
}

// A night shift: opened before midnight and closed after it.
class NightShift : public Shifts {
 protected:
  NightShift() { server.stop(); }
  void SetUp() override {
    server.restartAt("2025-03-06T22:00:00");
    Shifts::SetUp();
  }
};

TEST_F(NightShift, CoversItsWholeShiftAcrossMidnightWhileTheDaysSplitAtIt) {
  const std::string item = product("Item", 1000.0, 100);  // 1,075.00 with VAT
  const json cash = {
      {"items", {line(item, 1)}}, {"paymentMethod", "CASH"}, {"amountTendered", 1075}};
  open(500, owner);
  const Reply evening = server.post("/api/sales", cash, owner);
  ASSERT_EQ(evening.status, 201) << evening.body;
  EXPECT_EQ(evening.json["receipt"]["shiftSalesTotal"], 1075.0);

  server.restartAt("2025-03-07T00:40:00");
  const Reply night = server.post("/api/sales", cash, owner);
  ASSERT_EQ(night.status, 201) << night.body;
  // The day's running figure starts again at midnight; the shift's carries on, saying since when.
  EXPECT_EQ(night.json["receipt"]["cashierDailyTotal"], 1075.0);
  EXPECT_EQ(night.json["receipt"]["shiftSalesTotal"], 2150.0);
  EXPECT_EQ(night.json["receipt"]["shiftOpenedAt"].get<std::string>().substr(0, 16),
            "2025-03-06T22:00");

  EXPECT_EQ(server.get("/api/sales/z-report", owner).json["grossTotal"], 1075.0);
  EXPECT_EQ(server.get("/api/sales/z-report?date=2025-03-06", owner).json["grossTotal"], 1075.0);

  const json now = current();
  EXPECT_EQ(now["salesCount"], 2);
  EXPECT_EQ(now["expectedCash"], 2650.0);
  const Reply closed = server.post("/api/shifts/" + now["id"].get<std::string>() + "/close",
                                   {{"countedCash", 2650}}, owner);
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json["shift"]["cashSales"], 2150.0);
  EXPECT_EQ(closed.json["shift"]["overShort"], 0.0);
}

}  // namespace
