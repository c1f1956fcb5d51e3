// The supervisor against a stand-in service executable and scripted /health
// answers, each test in a scratch folder with its own free port.
#include "services/local_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Asks the OS for an unused loopback port by listening on port 0. The probe closes on return, so
// the service or ScriptedHealth can then bind that number. Returns 0 when listening fails, which
// SetUp rejects.
quint16 freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// An empty array creates an empty marker file. When the open fails, the ASSERT leaves only this
// helper; the calling test is marked failed but goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A call record written by the stand-in: "key=value" lines, "arg" repeated.
struct Call {
  QStringList args;
  QMap<QString, QString> values;
};

// None means the file could not be opened, which is how tests learn that a call did not take
// place. Each line is split at its first '=', so a value may contain more of them; the empty piece
// after the last newline has no '=' and is skipped. "arg=migrate" goes to args, "argc=2" to
// values.
std::optional<Call> readCall(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  Call call;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    const QString key = QString::fromUtf8(line.left(eq));
    const QString value = QString::fromUtf8(line.mid(eq + 1));
    if (key == QLatin1String("arg")) {
      call.args << value;
    } else {
      call.values.insert(key, value);
    }
  }
  return call;
}

// Answers /health with a fixed status, optionally after a delay, on its own thread.
class ScriptedHealth {
 public:
  // Returns only once the server is running, so a probe made right after construction meets an
  // open port.
  ScriptedHealth(quint16 port, int status, std::chrono::milliseconds delay = 0ms) {
    server_.Get("/health", [status, delay](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(delay);
      res.status = status;
      res.set_content("{}", "application/json");
    });
    thread_ = std::thread([this, port] { server_.listen("127.0.0.1", port); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
  }
  // stop makes listen return, which lets join finish. Destroying a std::thread that is still
  // joinable would end the program.
  ~ScriptedHealth() {
    server_.stop();
    thread_.join();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
};

// Has no anchors because its pattern is pasted into longer expressions. Matches times such as
// 2024-06-01 09:30:00.123.
const QRegularExpression kTime(QStringLiteral(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"));

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    exeDir_ = root_.filePath(QStringLiteral("till"));
    serverDir_ = exeDir_ + QStringLiteral("/server");
    // Nested and missing: the supervisor has to create it with its parents.
    appDataDir_ = root_.filePath(QStringLiteral("profile/Orvanta/till"));
    port_ = freePort();
    ASSERT_NE(port_, 0);
    ASSERT_TRUE(QDir().mkpath(exeDir_));
  }

  void TearDown() override {
    // Leave nothing running: ask the stand-in to stop, then make sure.
    if (QFileInfo(serverDir_).isDir()) writeBytes(serverDir_ + QStringLiteral("/stop"), "");
    if (auto call = readCall(serverDir_ + QStringLiteral("/start-call.txt"))) {
      // A missing or unreadable pid becomes 0, and kill with 0 would signal the test's own process
      // group, hence the check below.
      const pid_t pid = call->values.value(QStringLiteral("pid")).toInt();
      if (pid > 0) ::kill(pid, SIGKILL);
    }
  }

  void installStandIn() {
    ASSERT_TRUE(QDir().mkpath(serverDir_));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STAND_IN_SERVER_PATH), runtimePath()));
  }

  QString runtimePath() const { return serverDir_ + QStringLiteral("/orvanta-server"); }
  QString logPath() const { return appDataDir_ + QStringLiteral("/server.log"); }
  QString secretPath() const { return appDataDir_ + QStringLiteral("/jwt_secret.txt"); }
  // Each call builds a new supervisor, so repeated ensure calls behave like separate till runs
  // that share just the folders and the port.
  LocalServer supervisor() const { return LocalServer({exeDir_, appDataDir_, port_}); }

  // waitFor runs an event loop until the coroutine finishes, and the local supervisor stays alive
  // for that whole time.
  void ensure() {
    LocalServer server = supervisor();
    QCoro::waitFor(server.ensureLocalServerRunning());
  }

  bool reachable() {
    LocalServer server = supervisor();
    return QCoro::waitFor(server._reachable());
  }

  QTemporaryDir root_;
  QString exeDir_;
  QString serverDir_;
  QString appDataDir_;
  quint16 port_ = 0;
};

// What the stand-in prints, and what each piece becomes in the log.
const QByteArray kMigrateOut("applied 3 migrations \xff\xfe end");
const QByteArray kMigrateErr("warning: \x80\x81 odd bytes");
// The length is given because the text holds a zero byte: without it the array would end there,
// with 13 of the 16 bytes.
const QByteArray kServiceOut("service out \xff\x00\xfe\n", 16);
// 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so decoding and encoding again
// would change these bytes.
const QByteArray kServiceErr("service err \xc3\x28\n");

// The "--- migrate <time> ---" line starting at `from`, or empty when there is none.
QByteArray migrateHeader(const QByteArray& log, qsizetype from = 0) {
  const qsizetype end = log.indexOf('\n', from);
  if (end < 0) return {};
  const QByteArray header = log.mid(from, end - from + 1);
  const QRegularExpression shape(QStringLiteral("^--- migrate %1 ---\n$").arg(kTime.pattern()));
  return shape.match(QString::fromLatin1(header)).hasMatch() ? header : QByteArray();
}

TEST_F(LocalServerTest, ReachableCountsAnyAnswerBelow500) {
  struct Case {
    int status;
    bool running;
  };
  for (const Case c :
       {Case{200, true}, Case{404, true}, Case{499, true}, Case{500, false}, Case{503, false}}) {
    // Destroyed at the end of each pass, which frees the port for the next status.
    ScriptedHealth health(port_, c.status);
    EXPECT_EQ(reachable(), c.running) << "status " << c.status;
  }
}

// First the connection finds no listener, then an answer of 200 comes after 2500 ms. The second
// check holds only if the probe gives up sooner than that.
TEST_F(LocalServerTest, ReachableIsFalseWhenNothingListensOrTheAnswerIsTooLate) {
  EXPECT_FALSE(reachable());
  ScriptedHealth slow(port_, 200, 2500ms);
  EXPECT_FALSE(reachable());
}

// The executable is installed, so the missing call records show a decision not to start it rather
// than an inability. Even a 404 counts as running, and the data folder is not created either.
TEST_F(LocalServerTest, AServiceAnsweringHealthIsLeftAlone) {
  installStandIn();
  ScriptedHealth health(port_, 404);
  ensure();
  EXPECT_FALSE(QFile::exists(serverDir_ + QStringLiteral("/migrate-call.txt")));
  EXPECT_FALSE(QFile::exists(serverDir_ + QStringLiteral("/start-call.txt")));
  EXPECT_FALSE(QFileInfo::exists(appDataDir_));
}

TEST_F(LocalServerTest, MigratesThenStartsTheServiceDetachedWithItsEnvironment) {
  installStandIn();
  ensure();

  // Readiness was awaited: the service answers as soon as the supervisor is done.
  EXPECT_TRUE(reachable());
  ASSERT_TRUE(QFileInfo(appDataDir_).isDir());

  const QString secret = QString::fromLatin1(readBytes(secretPath()));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{64}$")).match(secret).hasMatch())
      << secret.toStdString();
  const QString databaseUrl =
      QStringLiteral("file:") +
      QDir::toNativeSeparators(QDir(appDataDir_).absoluteFilePath(QStringLiteral("orvantix.db")));

  // Both calls write their record into their working folder, the server folder.
  const auto migrate = readCall(serverDir_ + QStringLiteral("/migrate-call.txt"));
  const auto start = readCall(serverDir_ + QStringLiteral("/start-call.txt"));
  ASSERT_TRUE(migrate && start);
  EXPECT_EQ(migrate->args, (QStringList{QStringLiteral("migrate"), QStringLiteral("deploy")}));
  EXPECT_TRUE(start->args.isEmpty());
  for (const Call& call : {*migrate, *start}) {
    EXPECT_EQ(call.values.value(QStringLiteral("PORT")), QString::number(port_));
    EXPECT_EQ(call.values.value(QStringLiteral("DATABASE_URL")), databaseUrl);
    EXPECT_EQ(call.values.value(QStringLiteral("JWT_SECRET")), secret);
  }

  // Migration output is decoded one character per byte; the service's own
  // output is redirected into the log by the OS and arrives byte for byte.
  const QByteArray log = readBytes(logPath());
  const QByteArray header = migrateHeader(log);
  ASSERT_FALSE(header.isEmpty()) << log.toStdString();
  // Each byte becomes one character and is then written as UTF-8, so 0xFF is stored as C3 BF.
  // Standard output comes first, then standard error, and each gets a newline that the executable
  // did not print.
  const QByteArray migrateEntry = header + QString::fromLatin1(kMigrateOut).toUtf8() + '\n' +
                                  QString::fromLatin1(kMigrateErr).toUtf8() + '\n';
  ASSERT_TRUE(log.startsWith(migrateEntry)) << log.toStdString();
  const QByteArray serviceOutput = log.mid(migrateEntry.size());
  // 16 + 15 = 31 bytes, with nothing added between them. Only size and content are checked, not
  // which stream comes first.
  EXPECT_EQ(serviceOutput.size(), kServiceOut.size() + kServiceErr.size());
  EXPECT_TRUE(serviceOutput.contains(kServiceOut));
  EXPECT_TRUE(serviceOutput.contains(kServiceErr));
  // The secret reaches the service through its environment and must not show up in the log.
  EXPECT_FALSE(log.contains(secret.toLatin1()));
}

TEST_F(LocalServerTest, ARestartAfterTheServiceWentAwayReusesTheSecretAndAppendsToTheLog) {
  installStandIn();
  ensure();
  // Read before the second start, which overwrites this file.
  const auto first = readCall(serverDir_ + QStringLiteral("/start-call.txt"));
  ASSERT_TRUE(first);
  const QByteArray firstLog = readBytes(logPath());

  // The next till run finds it answering and starts nothing.
  ensure();
  // An identical log shows that no migration header and no service output were added.
  EXPECT_EQ(readBytes(logPath()), firstLog);

  ::kill(first->values.value(QStringLiteral("pid")).toInt(), SIGKILL);
  // The kill takes effect asynchronously, so this polls up to 100 times with 50 ms pauses, about 5
  // s plus the probes themselves.
  for (int i = 0; i < 100 && reachable(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(reachable());

  ensure();
  const auto second = readCall(serverDir_ + QStringLiteral("/start-call.txt"));
  ASSERT_TRUE(second);
  EXPECT_NE(second->values.value(QStringLiteral("pid")),
            first->values.value(QStringLiteral("pid")));
  EXPECT_EQ(second->values.value(QStringLiteral("JWT_SECRET")),
            first->values.value(QStringLiteral("JWT_SECRET")));
  const QByteArray log = readBytes(logPath());
  ASSERT_TRUE(log.startsWith(firstLog));
  // The new header must begin exactly where the old log ended.
  EXPECT_FALSE(migrateHeader(log, firstLog.size()).isEmpty()) << log.toStdString();
}

TEST_F(LocalServerTest, ASilentMigrationLeavesAHeaderAndTwoEmptyLines) {
  installStandIn();
  // The executable looks for this file in its working folder and skips its migration output when
  // it is there.
  writeBytes(serverDir_ + QStringLiteral("/migrate-silent"), "");
  ensure();
  const QByteArray log = readBytes(logPath());
  const QByteArray header = migrateHeader(log);
  ASSERT_FALSE(header.isEmpty()) << log.toStdString();
  EXPECT_TRUE(log.startsWith(header + "\n\n")) << log.toStdString();
  // One newline stands for each empty stream. With a 40-byte header the total is 40 + 2 + 31 = 73.
  EXPECT_EQ(log.size(), header.size() + 2 + kServiceOut.size() + kServiceErr.size());
}

// In both cases the supervisor has to give up before it creates the data folder, so the folder's
// absence also rules out a log and a secret.
TEST_F(LocalServerTest, AMissingServerFolderOrRuntimeStartsNothingAndLogsNothing) {
  ensure();  // no server folder at all
  EXPECT_FALSE(QFileInfo::exists(appDataDir_));

  ASSERT_TRUE(QDir().mkpath(serverDir_));  // folder present, runtime missing
  ensure();
  EXPECT_FALSE(QFileInfo::exists(appDataDir_));
  EXPECT_FALSE(reachable());
}

TEST_F(LocalServerTest, ARuntimeThatCannotRunIsLoggedAndTheTillCarriesOn) {
  ASSERT_TRUE(QDir().mkpath(serverDir_));
  writeBytes(runtimePath(), "not a program");
  // Without execute permission the launch itself fails, although the file exists.
  ASSERT_TRUE(QFile::setPermissions(runtimePath(), QFileDevice::ReadOwner));
  ensure();

  const QString log = QString::fromUtf8(readBytes(logPath()));
  // Both attempts are logged, so a failed migration does not prevent the start attempt. Each
  // reason must be a single non-empty line, as '.' does not match a newline. arg puts the time
  // pattern in both %1 places, so the two times may differ.
  const QRegularExpression shape(QStringLiteral("^--- migrate failed %1 ---\n.+\n"
                                                "--- start failed %1 ---\n.+\n$")
                                     .arg(kTime.pattern()));
  EXPECT_TRUE(shape.match(log).hasMatch()) << log.toStdString();
}

TEST_F(LocalServerTest, SecretIsReadTrimmedOrMadeFresh) {
  ASSERT_TRUE(QDir().mkpath(appDataDir_));
  const QRegularExpression fresh(QStringLiteral("^[A-Za-z0-9_-]{64}$"));
  struct Case {
    const char* name;
    std::optional<QByteArray> content;  // none: no file
    QString expected;                   // empty: a freshly made secret
  };
  const Case cases[] = {
      {"missing", std::nullopt, {}},
      {"empty", QByteArray(), {}},
      {"blank", QByteArray(" \n\t \r\n"), {}},
      {"text", QByteArray("  kept secret value \n"), QStringLiteral("kept secret value")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(secretPath());
    if (c.content) writeBytes(secretPath(), *c.content);

    const QString secret = LocalServer::_loadOrCreateJwtSecret(appDataDir_);
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(fresh.match(secret).hasMatch()) << secret.toStdString();
      EXPECT_EQ(readBytes(secretPath()), secret.toLatin1());
#ifdef Q_OS_UNIX
      // Group and others get nothing, also when an existing blank file was readable.
      EXPECT_EQ(QFileInfo(secretPath()).permissions() & 0x0077, 0);
#endif
      // The second call must return the stored value rather than make another one.
      EXPECT_EQ(LocalServer::_loadOrCreateJwtSecret(appDataDir_), secret);
    } else {
      EXPECT_EQ(secret, c.expected);
      // Trimming applies to the returned text only; the file keeps its spaces and newline.
      EXPECT_EQ(readBytes(secretPath()), *c.content);
    }
  }
}

TEST_F(LocalServerTest, DeletingTheSecretFileMakesADifferentSecret) {
  ASSERT_TRUE(QDir().mkpath(appDataDir_));
  const QString first = LocalServer::_loadOrCreateJwtSecret(appDataDir_);
  ASSERT_TRUE(QFile::remove(secretPath()));
  const QString second = LocalServer::_loadOrCreateJwtSecret(appDataDir_);
  EXPECT_NE(first, second);
  EXPECT_EQ(second.size(), 64);
}

TEST(SystemEncodingLossy, TurnsEachByteIntoTheCharacterWithThatCode) {
  QByteArray every;
  for (int b = 0; b < 256; ++b) every.append(static_cast<char>(b));
  const QString text = LocalServer::_systemEncodingLossy(every);
  ASSERT_EQ(text.size(), 256);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(text.at(b).unicode(), b);
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  // QCoro::waitFor needs an application object for its event loop, so this exists before the tests
  // run.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
