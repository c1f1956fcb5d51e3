#include "services/local_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <array>
#include <chrono>
#include <memory>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace orvanta {
namespace {

using namespace std::chrono_literals;

constexpr auto kProbeTimeout = 700ms;
constexpr auto kRoundPause = 250ms;
constexpr int kWaitRounds = 40;
constexpr int kSecretBytes = 48;

const QString kDatabaseFile = QStringLiteral("orvantix.db");
const QString kLogFile = QStringLiteral("server.log");
const QString kSecretFile = QStringLiteral("jwt_secret.txt");

QString logTime() {
  // Qt clocks stop at milliseconds, so the optional microsecond digits never apply.
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// One complete write per entry, so entries never interleave mid-way.
void appendToLog(const QString& logPath, const QString& entry) {
  QFile log(logPath);
  if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.write(entry.toUtf8());
}

struct ProcessOutcome {
  bool ran = false;
  QString failure;
  QByteArray standardOutput;
  QByteArray standardError;
};

// Runs a program to completion. The QProcess lives only inside this frame and is
// gone before the caller resumes, so no queued signal can reach it afterwards.
QCoro::Task<ProcessOutcome> runToCompletion(const QString& program, const QStringList& arguments,
                                            const QString& workingDir,
                                            const QProcessEnvironment& env) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setWorkingDirectory(workingDir);
  process.setProcessEnvironment(env);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  while (process.state() != QProcess::NotRunning) {
    co_await qCoro(&process, &QProcess::stateChanged);
  }

  ProcessOutcome outcome;
  if (process.error() == QProcess::FailedToStart) {
    outcome.failure = process.errorString();
    co_return outcome;
  }
  outcome.ran = true;
  outcome.standardOutput = process.readAllStandardOutput();
  outcome.standardError = process.readAllStandardError();
  co_return outcome;
}

}  // namespace

LocalServerConfig LocalServerConfig::fromPlatform() {
  LocalServerConfig config;
  config.executableDir = QCoreApplication::applicationDirPath();
  config.appDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return config;
}

LocalServer::LocalServer(LocalServerConfig config) : config_(std::move(config)) {}

QCoro::Task<bool> LocalServer::_reachable() {
  QNetworkAccessManager network;
  // The probe is for this PC only; a configured proxy must not answer for it.
  network.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl(QStringLiteral("http://localhost:%1/health").arg(config_.port)));
  std::unique_ptr<QNetworkReply> reply(network.get(request));

  const bool finished = co_await qCoro(reply.get()).waitForFinished(kProbeTimeout);
  if (!finished) {
    reply->abort();
    co_return false;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  co_return status.isValid() && status.toInt() < 500;
}

QCoro::Task<void> LocalServer::_waitUntilReachable() {
  for (int round = 0; round < kWaitRounds; ++round) {
    if (co_await _reachable()) co_return;
    co_await QCoro::sleepFor(kRoundPause);
  }
}

std::optional<QString> LocalServer::_locateServerDir() const {
  const QString dir = QDir(config_.executableDir).absoluteFilePath(QStringLiteral("server"));
  if (!QFileInfo(dir).isDir()) return std::nullopt;
  return dir;
}

QString LocalServer::_locateServerExecutable(const QString& serverDir) {
#ifdef Q_OS_WIN
  return QDir(serverDir).absoluteFilePath(QStringLiteral("orvanta-server.exe"));
#else
  return QDir(serverDir).absoluteFilePath(QStringLiteral("orvanta-server"));
#endif
}

QString LocalServer::_loadOrCreateJwtSecret(const QString& appDataDir) {
  const QString path = QDir(appDataDir).absoluteFilePath(kSecretFile);
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    const QString stored = QString::fromUtf8(existing.readAll()).trimmed();
    if (!stored.isEmpty()) return stored;
  }

  std::array<quint32, kSecretBytes / sizeof(quint32)> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray raw(reinterpret_cast<const char*>(words.data()), kSecretBytes);
  const QString secret = QString::fromLatin1(
      raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

  // Written through a temporary file that is locked down before the secret goes
  // in, and renamed into place only when complete: a torn write would otherwise
  // leave a short secret that later starts would keep reusing.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(secret.toLatin1());
    file.commit();
  }
  // Even when it could not be stored, the service still gets a usable secret for this run.
  return secret;
}

QString LocalServer::_systemEncodingLossy(const QByteArray& bytes) {
  return QString::fromLatin1(bytes);
}

QCoro::Task<void> LocalServer::ensureLocalServerRunning() {
  try {
    if (co_await _reachable()) co_return;

    const std::optional<QString> serverDir = _locateServerDir();
    if (!serverDir) co_return;
    const QString executable = _locateServerExecutable(*serverDir);
    if (!QFileInfo(executable).isFile()) co_return;

    QDir appData(config_.appDataDir);
    appData.mkpath(QStringLiteral("."));
    const QString databasePath = QDir::toNativeSeparators(appData.absoluteFilePath(kDatabaseFile));
    const QString logPath = appData.absoluteFilePath(kLogFile);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(config_.port));
    env.insert(QStringLiteral("DATABASE_URL"), QStringLiteral("file:") + databasePath);
    env.insert(QStringLiteral("JWT_SECRET"), _loadOrCreateJwtSecret(config_.appDataDir));

    const QStringList migrateArgs{QStringLiteral("migrate"), QStringLiteral("deploy")};
    const ProcessOutcome migration =
        co_await runToCompletion(executable, migrateArgs, *serverDir, env);
    if (migration.ran) {
      appendToLog(logPath, QStringLiteral("--- migrate ") + logTime() + QStringLiteral(" ---\n") +
                               _systemEncodingLossy(migration.standardOutput) + u'\n' +
                               _systemEncodingLossy(migration.standardError) + u'\n');
    } else {
      appendToLog(logPath, QStringLiteral("--- migrate failed ") + logTime() +
                               QStringLiteral(" ---\n") + migration.failure + u'\n');
    }

    // The service's output is redirected straight into the log by the OS, so it
    // keeps being recorded after the till exits and never writes to a closed pipe.
    QProcess service;
    service.setProgram(executable);
    service.setWorkingDirectory(*serverDir);
    service.setProcessEnvironment(env);
    service.setStandardInputFile(QProcess::nullDevice());
    service.setStandardOutputFile(logPath, QIODevice::Append);
    service.setStandardErrorFile(logPath, QIODevice::Append);
#ifdef Q_OS_WIN
    // A background service: no console window on the counter PC.
    service.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
      args->flags &= ~static_cast<DWORD>(CREATE_NEW_CONSOLE);
      args->flags |= CREATE_NO_WINDOW;
    });
#endif
    if (!service.startDetached()) {
      QString failure = service.errorString();
      if (failure.isEmpty()) failure = QStringLiteral("could not start ") + executable;
      appendToLog(logPath, QStringLiteral("--- start failed ") + logTime() +
                               QStringLiteral(" ---\n") + failure + u'\n');
      co_return;
    }

    co_await _waitUntilReachable();
  } catch (...) {
    // The till starts without a local instance; its own requests will report the outage.
  }
}

QCoro::Task<void> ensureLocalServerRunning() {
  LocalServer server;
  co_await server.ensureLocalServerRunning();
}

}  // namespace orvanta
