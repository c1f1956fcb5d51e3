/*
 * Brings up a private backend for a test and leaves its owner signed in. The constructor works in
 * a strict order: migrate a new database in the temporary folder, start the server on the same
 * environment, poll until it answers, then create the business through AppState. The first step
 * that goes wrong records its text and ends construction, so callers check ok() before using
 * state() or api(), which dereference a pointer that is still null after an early failure. Later
 * sign-ins reuse the same AppState and server.
 */
#include "server_session.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>

#include "support/run_task.h"

using test_support::runTask;

namespace {

constexpr const char* kOwnerEmail = "owner@example.com";
constexpr const char* kPassword = "secret-pass";

// Port 0 makes the system pick an unused port. The probe stops listening when it goes out of
// scope, which leaves the number free for the server to bind.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The server built with the tests, unless ORVANTA_TEST_SERVER_BIN names another.
QString serverBinary() {
  return qEnvironmentVariable("ORVANTA_TEST_SERVER_BIN", QStringLiteral(ORVANTA_SERVER_BIN));
}

// Runs the event loop for up to 2 seconds while waiting. An HTTP error status counts as unhealthy
// too, because Qt reports it through error().
bool healthy(const QString& base) {
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base + "/health")));
  const bool done = QTest::qWaitFor([&] { return reply->isFinished(); }, 2000);
  const bool ok = done && reply->error() == QNetworkReply::NoError;
  reply->deleteLater();
  return ok;
}

}  // namespace

ServerSession::ServerSession() {
  if (!dir_.isValid()) {
    fail("no temporary folder");
    return;
  }
  const quint16 port = freePort();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PORT", QString::number(port));
  env.insert("DATABASE_URL", "file:" + dir_.filePath("orvantix.db"));
  env.insert("JWT_SECRET", "0123456789abcdef0123456789abcdef-test-secret");

  // Migration has to finish before the server starts, as both open the same database file.
  QProcess migrate;
  migrate.setProcessEnvironment(env);
  migrate.start(serverBinary(), {"migrate", "deploy"});
  if (!migrate.waitForFinished(60000) || migrate.exitCode() != 0) {
    {
      fail("migration failed: " + QString::fromUtf8(migrate.readAllStandardError()));
      return;
    }
  }
  server_.setProcessEnvironment(env);
  server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server_.start(serverBinary(), {});
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  if (!QTest::qWaitFor([&] { return healthy(base); }, 30000)) {
    fail("server did not start");
    return;
  }

  state_ = std::make_unique<AppState>(dir_.filePath("prefs.ini"), base);
  try {
    runTask(state_->bootstrap());
    runTask(state_->completeSetup("Corner Shop", "PHARMACY", "Owner", kOwnerEmail, kPassword));
  } catch (const std::exception& e) {
    {
      fail(QString("setup failed: ") + e.what());
      return;
    }
  }
  ok_ = true;
}

ServerSession::~ServerSession() {
  // The client goes before the server it talks to. The folder is removed last, since dir_ is
  // declared first and members are destroyed in reverse order.
  state_.reset();
  server_.terminate();
  if (!server_.waitForFinished(5000)) server_.kill();
}

void ServerSession::fail(const QString& text) {
  ok_ = false;
  error_ = text;
}

void ServerSession::signInAs(const QString& role) {
  const QString email = QStringLiteral("staff%1@example.com").arg(++staffCount_);
  runTask(api().createStaff({{"name", "Staff " + role.toStdString()},
                             {"email", email.toStdString()},
                             {"password", kPassword},
                             {"role", role.toStdString()}}));
  runTask(state_->logout());
  runTask(state_->login(email, kPassword));
}

void ServerSession::signInOwner() {
  runTask(state_->logout());
  runTask(state_->login(kOwnerEmail, kPassword));
}

nlohmann::json ServerSession::createProduct(nlohmann::json body) {
  return runTask(api().createProduct(std::move(body)));
}
