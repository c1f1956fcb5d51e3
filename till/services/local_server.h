#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

namespace orvanta {

// Where the supervisor looks for things. The defaults are the real locations;
// tests point them at a scratch folder and a free port.
struct LocalServerConfig {
  QString executableDir;  // folder holding the till's executable
  QString appDataDir;     // per-user application-support folder
  quint16 port = 4100;    // port the local backend listens on

  static LocalServerConfig fromPlatform();
};

// Makes sure the backend service delivered beside the till runs on this PC,
// starting it (detached, so it outlives the till) when it does not answer.
class LocalServer {
 public:
  explicit LocalServer(LocalServerConfig config = LocalServerConfig::fromPlatform());

  // Never fails: whatever goes wrong ends up in server.log and the till carries on.
  QCoro::Task<void> ensureLocalServerRunning();

  // The steps of ensureLocalServerRunning(), public so each can be exercised alone.
  QCoro::Task<bool> _reachable();
  QCoro::Task<void> _waitUntilReachable();
  std::optional<QString> _locateServerDir() const;
  static QString _locateServerExecutable(const QString& serverDir);
  static QString _loadOrCreateJwtSecret(const QString& appDataDir);
  static QString _systemEncodingLossy(const QByteArray& bytes);

 private:
  LocalServerConfig config_;
};

// Start-up entry point: the supervisor with the platform's real locations.
QCoro::Task<void> ensureLocalServerRunning();

}  // namespace orvanta
