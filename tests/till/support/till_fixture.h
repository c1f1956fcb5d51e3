#pragma once

// The shared fixture of the till's screen tests: the real orvanta-server on a free port with a
// fresh database, and AppState objects wired to it, each with its own preference file.
//
//   TillFixture till;                          // fresh server: nothing set up yet
//   till.runSetup("Corner Hotel", "HOTEL");    // optional; signIn() sets up "Test Shop" RETAIL
//   AppState& state = till.signIn("FRONT_DESK");
//   SellScreen screen(state);
//   QTRY_VERIFY(...);                          // answers arrive through the event loop
//
// Accounts: the owner (SUPER_ADMIN) is "Owner", owner@example.com / "owner-pass"; every other
// role gets a new account made through the staff route, "<role> <n>",
// user<n>@example.com / "user-pass". To change data behind the till's back, call the server
// directly: till.server().post("/api/...", body, till.ownerToken()).
//
// Awaiting a task from a test body: runTask() from "support/run_task.h" (rethrows failures).
// Modal questions: DialogAnswers from "support/dialog_answers.h".

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "state/app_state.h"
#include "test_server.h"

namespace test_support {

struct Account {
  QString name;
  QString email;
  QString password;
  QString role;
};

class TillFixture {
 public:
  static inline const QString kOwnerEmail = QStringLiteral("owner@example.com");
  static inline const QString kOwnerPassword = QStringLiteral("owner-pass");

  // Starts the server (`env` is added to its environment, e.g. ORVANTA_NOW to run it at a chosen
  // moment); throws std::runtime_error when it cannot.
  explicit TillFixture(std::map<std::string, std::string> env = {});
  ~TillFixture();
  TillFixture(const TillFixture&) = delete;
  TillFixture& operator=(const TillFixture&) = delete;

  orvanta::test::TestServer& server() { return *server_; }
  // "http://127.0.0.1:<port>"
  QString baseUrl() const;

  // Creates the business and its owner (POST /api/setup). Once per fixture.
  void runSetup(const QString& businessName = QStringLiteral("Test Shop"),
                const QString& businessProfile = QStringLiteral("RETAIL"));
  bool isSetUp() const { return setUp_; }
  // A session token of the owner, for calls straight to the server (sets up when needed).
  std::string ownerToken();
  // The owner for "SUPER_ADMIN"; otherwise a new account of `role` (sets up when needed).
  Account account(const QString& role);
  // PUT /api/settings as the owner; throws unless the server accepts it.
  void updateSettings(const nlohmann::json& body);

  // A new, not yet bootstrapped AppState on this server with its own new preference file.
  std::unique_ptr<AppState> makeState();
  // The fixture's own AppState, bootstrapped on first use.
  AppState& state();
  // Signs state() in as account(role) through AppState::login.
  AppState& signIn(const QString& role);

 private:
  std::unique_ptr<orvanta::test::TestServer> server_;
  QTemporaryDir folder_;
  std::unique_ptr<AppState> state_;
  bool setUp_ = false;
  std::string ownerToken_;
  int accounts_ = 0;
  int states_ = 0;
};

}  // namespace test_support
