#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "state/app_state.h"
#include "support/run_task.h"
#include "support/scripted_server.h"

namespace {

using Json = nlohmann::json;
using test_support::runTask;
using test_support::ScriptedReply;
using test_support::ScriptedServer;

const char* kUser = R"({"id":"u1","staffCode":"ST-0001","name":"Ada Obi","email":"ada@shop.ng",)"
                    R"("role":"SUPER_ADMIN","tenantId":"t1"})";
const std::string kMe = std::string(R"({"user":)") + kUser + "}";
const std::string kLogin = std::string(R"({"token":"tok-new","user":)") + kUser + "}";
const std::string kSettings =
    R"({"settings":{"id":"s1","themeMode":"dark","currencySymbol":"GH₵","taxRate":7.5}})";

class AppStateTest : public testing::Test {
 protected:
  // A subfolder that does not exist yet, like a first start's configuration folder.
  QString prefsPath() const { return dir.filePath("config/preferences.ini"); }

  std::unique_ptr<AppState> makeState(QString baseUrl = {}) {
    auto state =
        std::make_unique<AppState>(prefsPath(), baseUrl.isEmpty() ? server->baseUrl() : baseUrl);
    QObject::connect(state.get(), &AppState::changed, [this] { ++notifications; });
    return state;
  }

  QSettings storedPrefs() const { return QSettings(prefsPath(), QSettings::IniFormat); }
  std::optional<QString> stored(const QString& key) const {
    const QSettings prefs = storedPrefs();
    if (!prefs.contains(key)) return std::nullopt;
    return prefs.value(key).toString();
  }
  void store(const QString& key, const QString& value) {
    QSettings prefs = storedPrefs();
    prefs.setValue(key, value);
    prefs.sync();
  }

  size_t requestsTo(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : server->seen()) count += request.path == path ? 1 : 0;
    return count;
  }

  // A backend with a business that knows this till's user.
  void scriptBusiness() {
    server->script("GET", "/api/auth/me", {200, kMe});
    server->script("GET", "/api/settings", {200, kSettings});
    server->script("POST", "/api/auth/login", {200, kLogin});
    server->script("GET", "/api/setup/status", {200, R"({"needsSetup":false})"});
  }

  QTemporaryDir dir;
  std::unique_ptr<ScriptedServer> server = std::make_unique<ScriptedServer>();
  int notifications = 0;
};

TEST_F(AppStateTest, FirstStartMakesATerminalIdThatLaterStartsKeep) {
  server->script("GET", "/api/setup/status", {200, R"({"needsSetup":true})"});
  QString firstId;
  {
    auto state = makeState();
    runTask(state->bootstrap());
    firstId = state->terminalId();
    EXPECT_TRUE(QRegularExpression("^till-[1-9][0-9]{5}$").match(firstId).hasMatch())
        << firstId.toStdString();
    EXPECT_EQ(stored("zentil_terminal_id"), firstId);
    EXPECT_EQ(stored("zentil_token"), std::nullopt);
    EXPECT_TRUE(state->needsSetup());
    EXPECT_FALSE(state->user());
    EXPECT_EQ(requestsTo("/api/auth/me"), 0u);
    EXPECT_EQ(notifications, 1);
    ASSERT_NE(state->api(), nullptr);
    EXPECT_EQ(state->api()->token(), std::nullopt);
  }
  auto again = makeState();
  runTask(again->bootstrap());
  EXPECT_EQ(again->terminalId(), firstId);
  EXPECT_EQ(server->last().header("x-terminal-id"), firstId.toStdString());
}

TEST(AppStateTerminalId, DrawsSixDigitsUniformly) {
  const QRegularExpression format("^till-([0-9]{6})$");
  QSet<QString> seen;
  for (int i = 0; i < 2000; ++i) {
    const QString id = AppState::_newTerminalId();
    const auto match = format.match(id);
    ASSERT_TRUE(match.hasMatch()) << id.toStdString();
    const int number = match.captured(1).toInt();
    ASSERT_GE(number, 100000);
    ASSERT_LE(number, 999999);
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 1900);
}

TEST_F(AppStateTest, NeedsSetupOnlyForTheJsonValueTrue) {
  const std::vector<std::pair<ScriptedReply, bool>> cases = {
      {{200, R"({"needsSetup":true})"}, true},
      {{200, R"({"needsSetup":false})"}, false},
      {{200, R"({"needsSetup":"true"})"}, false},
      {{200, R"({"needsSetup":1})"}, false},
      {{200, R"({})"}, false},
      {{200, R"(true)"}, false},
      {{500, R"({"needsSetup":true})"}, false},
  };
  for (const auto& [reply, expected] : cases) {
    SCOPED_TRACE(reply.body + " " + std::to_string(reply.status));
    server->script("GET", "/api/setup/status", reply);
    auto state = makeState();
    runTask(state->bootstrap());
    EXPECT_EQ(state->needsSetup(), expected);
  }
}

TEST_F(AppStateTest, RestoresAStoredSession) {
  scriptBusiness();
  store("zentil_token", "tok-old");
  auto state = makeState();
  runTask(state->bootstrap());

  ASSERT_TRUE(state->user());
  EXPECT_EQ(state->user()->name, "Ada Obi");
  ASSERT_TRUE(state->settings());
  EXPECT_EQ(state->settings()->currencySymbol, "GH₵");
  EXPECT_EQ(state->api()->token(), "tok-old");
  EXPECT_EQ(stored("zentil_token"), "tok-old");
  EXPECT_EQ(server->seen().front().header("Authorization"), "Bearer tok-old");
  EXPECT_EQ(requestsTo("/api/setup/status"), 0u);
  EXPECT_FALSE(state->needsSetup());
  EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateTest, UnrestorableSessionStartsSignedOutWithoutTheToken) {
  struct Case {
    const char* label;
    ScriptedReply me;
    ScriptedReply settings;
  };
  const std::vector<Case> cases = {
      {"me refused", {401, R"({"error":"Session expired"})"}, {200, kSettings}},
      {"user malformed", {200, R"({"user":{"id":"u1","name":"Ada"}})"}, {200, kSettings}},
      {"me without user", {200, "{}"}, {200, kSettings}},
      {"settings refused", {200, kMe}, {403, R"({"error":"Forbidden"})"}},
      {"settings malformed", {200, kMe}, {200, R"({"settings":{}})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server->script("GET", "/api/auth/me", c.me);
    server->script("GET", "/api/settings", c.settings);
    server->script("GET", "/api/setup/status", {200, R"({"needsSetup":true})"});
    store("zentil_token", "tok-old");
    notifications = 0;

    auto state = makeState();
    runTask(state->bootstrap());
    EXPECT_FALSE(state->user());
    EXPECT_FALSE(state->settings());
    EXPECT_EQ(stored("zentil_token"), std::nullopt);
    EXPECT_EQ(state->api()->token(), std::nullopt);
    // Signed out, the setup status decides the first screen.
    EXPECT_TRUE(state->needsSetup());
    EXPECT_EQ(server->last().path, "/api/setup/status");
    EXPECT_FALSE(server->last().hasHeader("Authorization"));
    EXPECT_EQ(notifications, 1);
  }
}

TEST_F(AppStateTest, UnreachableBackendStartsSignedOut) {
  store("zentil_token", "tok-old");
  store("zentil_theme_override", "dark");
  auto state = makeState("http://127.0.0.1:1");
  runTask(state->bootstrap());
  EXPECT_FALSE(state->user());
  EXPECT_FALSE(state->needsSetup());
  EXPECT_EQ(stored("zentil_token"), std::nullopt);
  EXPECT_EQ(state->themeOverride(), "dark");
  EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateTest, LoginStoresTheTokenAndLoadsSettings) {
  scriptBusiness();
  auto state = makeState();
  runTask(state->bootstrap());
  notifications = 0;

  runTask(state->login(" ada@shop.ng", "pa ss"));
  const auto requests = server->seen();
  const auto login = std::find_if(requests.begin(), requests.end(),
                                  [](const auto& r) { return r.path == "/api/auth/login"; });
  ASSERT_NE(login, requests.end());
  EXPECT_EQ(Json::parse(login->body), (Json{{"email", " ada@shop.ng"}, {"password", "pa ss"}}));

  ASSERT_TRUE(state->user());
  EXPECT_EQ(state->user()->role, "SUPER_ADMIN");
  ASSERT_TRUE(state->settings());
  EXPECT_EQ(state->settings()->taxRate, 7.5);
  EXPECT_EQ(state->api()->token(), "tok-new");
  EXPECT_EQ(stored("zentil_token"), "tok-new");
  EXPECT_EQ(server->last().path, "/api/settings");
  EXPECT_EQ(server->last().header("Authorization"), "Bearer tok-new");
  EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateTest, FailedLoginsChangeNothingBeforeTheAnswerIsRead) {
  scriptBusiness();
  const std::vector<std::pair<ScriptedReply, std::string>> cases = {
      {{401, R"({"error":"Invalid email or password"})"}, "Invalid email or password"},
      {{200, std::string(R"({"user":)") + kUser + "}"},
       "Sign-in failed: the server sent no session token."},
      {{200, R"({"token":"tok-x","user":{"id":"u1"}})"}, ""},
  };
  for (const auto& [reply, message] : cases) {
    SCOPED_TRACE(reply.body);
    server->script("POST", "/api/auth/login", reply);
    auto state = makeState();
    runTask(state->bootstrap());
    notifications = 0;
    try {
      runTask(state->login("ada@shop.ng", "secret"));
      ADD_FAILURE() << "login succeeded";
    } catch (const std::exception& failure) {
      if (!message.empty()) {
        EXPECT_EQ(failure.what(), message);
      }
    }
    EXPECT_FALSE(state->user());
    EXPECT_EQ(state->api()->token(), std::nullopt);
    EXPECT_EQ(stored("zentil_token"), std::nullopt);
    EXPECT_EQ(notifications, 0);
  }
}

TEST_F(AppStateTest, LoginWhoseSettingsFailStaysSignedInButUnannounced) {
  scriptBusiness();
  server->script("GET", "/api/settings", {500, R"({"error":"Settings unavailable"})"});
  auto state = makeState();
  runTask(state->bootstrap());
  notifications = 0;
  try {
    runTask(state->login("ada@shop.ng", "secret"));
    ADD_FAILURE() << "login succeeded";
  } catch (const ApiException& failure) {
    EXPECT_EQ(failure.message(), "Settings unavailable");
  }
  EXPECT_TRUE(state->user());
  EXPECT_EQ(stored("zentil_token"), "tok-new");
  EXPECT_EQ(notifications, 0);
}

TEST_F(AppStateTest, LogoutAlwaysSignsOutAndKeepsTheTillsOwnPreferences) {
  for (const bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "backend refuses" : "backend gone");
    server = std::make_unique<ScriptedServer>();
    scriptBusiness();
    server->script("POST", "/api/auth/logout", {500, R"({"error":"Boom"})"});
    auto state = makeState();
    runTask(state->bootstrap());
    runTask(state->login("ada@shop.ng", "secret"));
    state->setThemeOverride("dark");
    const QString terminalId = state->terminalId();
    notifications = 0;

    if (!reachable) server.reset();
    runTask(state->logout());
    if (reachable) {
      EXPECT_EQ(server->last().path, "/api/auth/logout");
      EXPECT_EQ(server->last().header("Authorization"), "Bearer tok-new");
    }
    EXPECT_FALSE(state->user());
    EXPECT_FALSE(state->settings());
    EXPECT_EQ(state->api()->token(), std::nullopt);
    EXPECT_EQ(stored("zentil_token"), std::nullopt);
    EXPECT_EQ(stored("zentil_terminal_id"), terminalId);
    EXPECT_EQ(stored("zentil_theme_override"), "dark");
    EXPECT_EQ(notifications, 1);
  }
}

TEST_F(AppStateTest, ThemeOverrideWinsAndSurvivesSignOutAndRestart) {
  scriptBusiness();
  server->script("GET", "/api/settings", {200, R"({"settings":{"id":"s1","themeMode":"light"}})"});
  {
    auto state = makeState();
    runTask(state->bootstrap());
    runTask(state->login("ada@shop.ng", "secret"));
    EXPECT_EQ(state->brightness(), AppState::Brightness::light);
    notifications = 0;
    state->setThemeOverride("dark");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(state->brightness(), AppState::Brightness::dark);
    runTask(state->logout());
    EXPECT_EQ(state->brightness(), AppState::Brightness::dark);
  }
  auto restarted = makeState();
  runTask(restarted->bootstrap());
  EXPECT_EQ(restarted->themeOverride(), "dark");
  EXPECT_EQ(restarted->brightness(), AppState::Brightness::dark);
}

TEST_F(AppStateTest, BrightnessFollowsOverrideThenSettingsThenLight) {
  struct Case {
    const char* override_;  // nullptr: no choice on this till
    const char* themeMode;  // nullptr: no settings loaded
    AppState::Brightness expected;
  };
  using B = AppState::Brightness;
  const std::vector<Case> cases = {
      {nullptr, nullptr, B::light}, {"dark", nullptr, B::dark},  {nullptr, "dark", B::dark},
      {nullptr, "light", B::light}, {"light", "dark", B::light}, {nullptr, "DARK", B::light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.override_ ? c.override_ : "-") + "/" +
                 (c.themeMode ? c.themeMode : "-"));
    server = std::make_unique<ScriptedServer>();
    scriptBusiness();
    if (c.themeMode) {
      server->script("GET", "/api/settings",
                     {200, Json{{"settings", {{"id", "s1"}, {"themeMode", c.themeMode}}}}.dump()});
    }
    auto state = makeState();
    runTask(state->bootstrap());
    if (c.themeMode) runTask(state->login("ada@shop.ng", "secret"));
    if (c.override_) state->setThemeOverride(c.override_);
    EXPECT_EQ(state->brightness(), c.expected);
    // Leave the next case a clean store.
    QFile::remove(prefsPath());
  }
}

TEST_F(AppStateTest, CompleteSetupCreatesTheBusinessThenSignsIn) {
  scriptBusiness();
  server->script("GET", "/api/setup/status", {200, R"({"needsSetup":true})"});
  auto state = makeState();
  runTask(state->bootstrap());
  ASSERT_TRUE(state->needsSetup());

  // A refusal other than "already set up" leaves setup to be tried again.
  server->script("POST", "/api/setup", {400, R"({"error":"Enter a valid email address."})"});
  notifications = 0;
  EXPECT_THROW(runTask(state->completeSetup("Mama Put", "RESTAURANT", "Ada", "ada@shop.ng", "pw")),
               ApiException);
  EXPECT_TRUE(state->needsSetup());
  EXPECT_FALSE(state->signInHint());
  EXPECT_EQ(requestsTo("/api/auth/login"), 0u);
  EXPECT_EQ(notifications, 0);

  server->script("POST", "/api/setup", {201, R"({"ok":true})"});
  runTask(state->completeSetup("Mama Put", "RESTAURANT", "Ada", "ada@shop.ng", "pw", 7.5,
                               QStringLiteral("KSh")));
  const auto requests = server->seen();
  const auto setup = std::find_if(requests.rbegin(), requests.rend(),
                                  [](const auto& r) { return r.path == "/api/setup"; });
  EXPECT_EQ(Json::parse(setup->body), (Json{{"businessName", "Mama Put"},
                                            {"businessProfile", "RESTAURANT"},
                                            {"ownerName", "Ada"},
                                            {"ownerEmail", "ada@shop.ng"},
                                            {"ownerPassword", "pw"},
                                            {"taxRate", 7.5},
                                            {"currencySymbol", "KSh"}}));
  EXPECT_FALSE(state->needsSetup());
  EXPECT_TRUE(state->user());
  EXPECT_TRUE(state->settings());
  EXPECT_EQ(stored("zentil_token"), "tok-new");
  EXPECT_EQ(notifications, 1);
}

// Once the business exists, setup can never succeed again: the state moves on to sign-in.
TEST_F(AppStateTest, SetupThatCannotSignInLeavesTheSignInToDo) {
  scriptBusiness();
  server->script("GET", "/api/setup/status", {200, R"({"needsSetup":true})"});
  auto state = makeState();
  runTask(state->bootstrap());

  server->script("POST", "/api/setup", {409, R"({"error":"This install is already set up."})"});
  notifications = 0;
  runTask(state->completeSetup("Mama Put", "RESTAURANT", "Ada", "ada@shop.ng", "pw"));
  EXPECT_FALSE(state->needsSetup());
  EXPECT_FALSE(state->user());
  ASSERT_TRUE(state->signInHint());
  EXPECT_EQ(state->signInHint()->email, QStringLiteral("ada@shop.ng"));
  EXPECT_EQ(state->signInHint()->message,
            QStringLiteral("This install is already set up. Sign in to continue."));
  EXPECT_EQ(requestsTo("/api/auth/login"), 0u);
  EXPECT_EQ(notifications, 1);

  // Created, but the settings after sign-in do not load: no half-made session is kept.
  server->script("POST", "/api/setup", {201, R"({"ok":true})"});
  server->script("GET", "/api/settings",
                 {500, R"({"error":"Something went wrong on the server."})"});
  notifications = 0;
  runTask(state->completeSetup("Mama Put", "RESTAURANT", "Ada", "ada@shop.ng", "pw"));
  EXPECT_FALSE(state->user());
  EXPECT_FALSE(state->settings());
  EXPECT_EQ(stored("zentil_token"), std::nullopt);
  ASSERT_TRUE(state->signInHint());
  EXPECT_EQ(state->signInHint()->message,
            QStringLiteral("Your store is set up, but signing in did not work: Something went "
                           "wrong on the server. Sign in to continue."));
  EXPECT_EQ(notifications, 1);

  // The next sign-in clears the hint.
  server->script("GET", "/api/settings", {200, R"({"settings":{"id":"s1"}})"});
  runTask(state->login("ada@shop.ng", "pw"));
  EXPECT_TRUE(state->user());
  EXPECT_FALSE(state->signInHint());
}

TEST_F(AppStateTest, RefreshSettingsReplacesThemAndNotifies) {
  scriptBusiness();
  auto state = makeState();
  runTask(state->bootstrap());
  runTask(state->login("ada@shop.ng", "secret"));
  server->script("GET", "/api/settings",
                 {200, R"({"settings":{"id":"s1","businessProfile":"HOTEL","taxRate":5}})"});
  notifications = 0;
  runTask(state->refreshSettings());
  EXPECT_EQ(state->settings()->businessProfile, "HOTEL");
  EXPECT_EQ(state->settings()->currencySymbol, "₦");
  EXPECT_EQ(notifications, 1);

  runTask(state->_loadSettings());
  EXPECT_EQ(notifications, 1);
}

// A routine reload announces only a change, so screens rebuild nothing for settings as they were.
TEST_F(AppStateTest, ReloadSettingsNotifiesOnlyWhenTheyChanged) {
  scriptBusiness();
  auto state = makeState();
  runTask(state->bootstrap());
  runTask(state->login("ada@shop.ng", "secret"));
  server->script("GET", "/api/settings", {200, R"({"settings":{"id":"s1","taxRate":5}})"});
  runTask(state->refreshSettings());
  notifications = 0;
  runTask(state->reloadSettings());
  EXPECT_EQ(notifications, 0);
  server->script("GET", "/api/settings",
                 {200, R"({"settings":{"id":"s1","taxRate":7.5,"currencySymbol":"GH₵"}})"});
  runTask(state->reloadSettings());
  EXPECT_EQ(state->settings()->taxRate, 7.5);
  EXPECT_EQ(state->settings()->currencySymbol, "GH₵");
  EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateTest, PreferenceFileIsReadableByItsOwnerOnly) {
  scriptBusiness();
  auto state = makeState();
  runTask(state->bootstrap());
  runTask(state->login("ada@shop.ng", "secret"));
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  const QFileDevice::Permissions permissions = QFile::permissions(prefsPath());
  EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
  EXPECT_FALSE(permissions & others) << std::hex << permissions.toInt();
}

}  // namespace
