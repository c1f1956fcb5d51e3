#include "support/till_fixture.h"

#include <stdexcept>

#include "support/run_task.h"

namespace test_support {

namespace {

void expectOk(const orvanta::test::Reply& reply, const std::string& what) {
  if (reply.status < 200 || reply.status > 299)
    throw std::runtime_error(what + " failed: " + std::to_string(reply.status) + " " + reply.body);
}

}  // namespace

TillFixture::TillFixture(std::map<std::string, std::string> env)
    : server_(std::make_unique<orvanta::test::TestServer>(std::move(env))) {
  if (!folder_.isValid()) throw std::runtime_error("no temporary folder for preferences");
}

TillFixture::~TillFixture() {
  // The state's client must go before the server it talks to.
  state_.reset();
  server_.reset();
}

QString TillFixture::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
}

void TillFixture::runSetup(const QString& businessName, const QString& businessProfile) {
  if (setUp_) throw std::logic_error("TillFixture::runSetup: already set up");
  const nlohmann::json body = {{"businessName", businessName.toStdString()},
                               {"businessProfile", businessProfile.toStdString()},
                               {"ownerName", "Owner"},
                               {"ownerEmail", kOwnerEmail.toStdString()},
                               {"ownerPassword", kOwnerPassword.toStdString()}};
  expectOk(server_->post("/api/setup", body), "setup");
  setUp_ = true;
}

std::string TillFixture::ownerToken() {
  if (!setUp_) runSetup();
  if (ownerToken_.empty())
    ownerToken_ = server_->login(kOwnerEmail.toStdString(), kOwnerPassword.toStdString()).token;
  return ownerToken_;
}

Account TillFixture::account(const QString& role) {
  if (role == QLatin1String("SUPER_ADMIN")) {
    if (!setUp_) runSetup();
    return {QStringLiteral("Owner"), kOwnerEmail, kOwnerPassword, role};
  }
  const std::string token = ownerToken();
  ++accounts_;
  Account account{role + QLatin1Char(' ') + QString::number(accounts_),
                  QStringLiteral("user%1@example.com").arg(accounts_), QStringLiteral("user-pass"),
                  role};
  const nlohmann::json body = {{"name", account.name.toStdString()},
                               {"email", account.email.toStdString()},
                               {"password", account.password.toStdString()},
                               {"role", role.toStdString()}};
  expectOk(server_->post("/api/staff", body, token), "creating a " + role.toStdString());
  return account;
}

void TillFixture::updateSettings(const nlohmann::json& body) {
  expectOk(server_->put("/api/settings", body, ownerToken()), "updating settings");
}

std::unique_ptr<AppState> TillFixture::makeState() {
  ++states_;
  const QString preferences = folder_.filePath(QStringLiteral("preferences-%1.ini").arg(states_));
  return std::make_unique<AppState>(preferences, baseUrl());
}

AppState& TillFixture::state() {
  if (!state_) {
    state_ = makeState();
    runTask(state_->bootstrap());
  }
  return *state_;
}

AppState& TillFixture::signIn(const QString& role) {
  const Account who = account(role);
  AppState& signedIn = state();
  runTask(signedIn.login(who.email, who.password));
  return signedIn;
}

}  // namespace test_support
