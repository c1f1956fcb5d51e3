#include "private_cupsd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#ifdef __linux__
#include <sys/prctl.h>

#include <csignal>
#endif

namespace orvanta::printing_test {
namespace {

const QStringList kSbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};

QString findTool(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  return path.isEmpty() ? QStandardPaths::findExecutable(name, kSbin) : path;
}

bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  if (file.write(text) != text.size()) return false;
  file.close();
  return file.setPermissions(permissions);
}

// Stores the job under the path in the device URI ("capture:/path"). The bytes go to a side file
// first so that a reader never sees half a job.
constexpr char kCaptureBackend[] = R"(#!/bin/sh
# Device discovery asks with no arguments: there is nothing to list.
[ $# -eq 0 ] && exit 0
out=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi || exit 1
mv "$out.part" "$out"
)";

}  // namespace

PrivateCupsd::~PrivateCupsd() {
  if (cupsd_.state() == QProcess::NotRunning) return;
  cupsd_.terminate();
  if (!cupsd_.waitForFinished(5000)) {
    cupsd_.kill();
    cupsd_.waitForFinished(5000);
  }
}

QString PrivateCupsd::missingTools() {
  QStringList missing;
  for (const QString& tool : {QStringLiteral("cupsd"), QStringLiteral("lpadmin"),
                              QStringLiteral("lpstat"), QStringLiteral("cupsreject")}) {
    if (findTool(tool).isEmpty()) missing << tool;
  }
  return missing.join(QStringLiteral(", "));
}

QString PrivateCupsd::server() const {
  return dir_.filePath(QStringLiteral("cups.sock"));
}

QString PrivateCupsd::log() const {
  QFile file(dir_.filePath(QStringLiteral("log/error_log")));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool PrivateCupsd::start(QString* error) {
  if (!dir_.isValid()) {
    *error = QStringLiteral("no temporary folder");
    return false;
  }
  const QDir root(dir_.path());
  for (const char* sub : {"spool", "cache", "state", "log", "tmp", "bin/backend"}) {
    if (!root.mkpath(QLatin1String(sub))) {
      *error = QStringLiteral("cannot create %1").arg(QLatin1String(sub));
      return false;
    }
  }
  // Backends are looked up under ServerBin; the scheduler's helpers stay the installed ones.
  const QString installedBin = QStringLiteral("/usr/lib/cups");
  if (!QFile::link(installedBin + QStringLiteral("/daemon"), root.filePath("bin/daemon"))) {
    *error = QStringLiteral("cannot link the CUPS helpers");
    return false;
  }
  // Owner-only, so the scheduler runs it as the user it runs as and accepts its permissions.
  if (!writeFile(root.filePath("bin/backend/capture"), kCaptureBackend,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    *error = QStringLiteral("cannot write the capture backend");
    return false;
  }

  const QByteArray path = dir_.path().toUtf8();
  const QByteArray files =
      "ServerRoot " + path + "\nServerBin " + path + "/bin\nRequestRoot " + path +
      "/spool\nCacheDir " + path + "/cache\nStateDir " + path + "/state\nTempDir " + path +
      "/tmp\nErrorLog " + path + "/log/error_log\nAccessLog " + path + "/log/access_log\nPageLog " +
      path + "/log/page_log\nPrintcap " + path + "/printcap\nSystemGroup root\n";
  const QByteArray conf = "Listen " + server().toUtf8() +
                          "\nLogLevel info\nBrowsing No\nBrowseLocalProtocols none\n"
                          "DefaultAuthType None\nWebInterface No\n";
  const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  if (!writeFile(root.filePath("cups-files.conf"), files, readable) ||
      !writeFile(root.filePath("cupsd.conf"), conf, readable)) {
    *error = QStringLiteral("cannot write the configuration");
    return false;
  }

  cupsd_.setProgram(findTool(QStringLiteral("cupsd")));
  cupsd_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root.filePath("cupsd.conf"),
                       QStringLiteral("-s"), root.filePath("cups-files.conf")});
  cupsd_.setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef __linux__
  // A test killed for running too long never reaches the destructor; the scheduler goes with it.
  cupsd_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
  cupsd_.start();
  if (!cupsd_.waitForStarted(5000)) {
    *error = QStringLiteral("cupsd did not start: ") + cupsd_.errorString();
    return false;
  }
  const QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired()) {
    if (cupsd_.state() == QProcess::NotRunning) break;
    if (QFileInfo::exists(server()) && runTool(QStringLiteral("lpstat"), {"-r"}, nullptr)) {
      return true;
    }
    QThread::msleep(50);
  }
  *error = QStringLiteral("cupsd did not answer; its log:\n") + log();
  return false;
}

QString PrivateCupsd::addRawQueue(const QString& name, QString* error) {
  const QString out = dir_.filePath(name + QStringLiteral(".out"));
  // Raw queues are deprecated in CUPS 2.4 (lpadmin warns) but still pass jobs through untouched.
  if (!runTool(QStringLiteral("lpadmin"),
               {"-p", name, "-E", "-v", QStringLiteral("capture:") + out, "-m", "raw"}, error)) {
    return {};
  }
  return out;
}

bool PrivateCupsd::rejectJobs(const QString& name, QString* error) {
  return runTool(QStringLiteral("cupsreject"), {name}, error);
}

bool PrivateCupsd::runTool(const QString& tool, const QStringList& arguments,
                           QString* error) const {
  QProcess process;
  process.setProgram(findTool(tool));
  process.setArguments(QStringList{QStringLiteral("-h"), server()} + arguments);
  process.start();
  const bool finished = process.waitForFinished(15000);
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
    return true;
  }
  if (!finished) process.kill();
  if (error != nullptr) {
    *error = tool + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
  }
  return false;
}

}  // namespace orvanta::printing_test
