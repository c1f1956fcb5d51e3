// The till's winspool sequence, cross-compiled for Windows, run under Wine. Wine's spooler hands
// raw jobs on to CUPS, so a queue of a private CUPS scheduler shows which bytes reached it.

#include <gtest/gtest.h>

#include <orvanta/receipt_escpos.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>

#include "private_cupsd.h"

using orvanta::printing_test::PrivateCupsd;

namespace {

const QString kWine = QStringLiteral(ORVANTA_WINE);
const QString kProbe = QStringLiteral(ORVANTA_WINSPOOL_PROBE);
const QString kPrefix = QStringLiteral(ORVANTA_WINE_PREFIX);
constexpr int kWineLimitMs = 240000;

struct ProcessRun {
  bool finished = false;
  int exitCode = -1;
  QString out;
  QString err;
};

QProcessEnvironment wineEnvironment(const QString& cupsServer) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), kPrefix);
  env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  // A console program needs neither .NET nor a browser engine, and nothing may be downloaded.
  env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("CUPS_SERVER"), cupsServer);
  return env;
}

ProcessRun run(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessEnvironment(env);
  process.start();
  ProcessRun result;
  result.finished = process.waitForFinished(kWineLimitMs);
  if (!result.finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
  result.err = QString::fromLocal8Bit(process.readAllStandardError());
  return result;
}

QString wineserver() {
  return QStandardPaths::findExecutable(QStringLiteral("wineserver"),
                                        {QFileInfo(kWine).absolutePath()});
}

// Waits until the prefix's wineserver has gone, so no Wine process outlives the test and the
// prefix's registry is on disk.
void waitForWineserver(const QProcessEnvironment& env) {
  if (!wineserver().isEmpty()) run(wineserver(), {QStringLiteral("-w")}, env);
}

// The prefix lives in the build folder and is made once; a half-made one (an interrupted first
// run) is made again.
bool prepareWinePrefix(const QProcessEnvironment& env, QString* error) {
  const QString marker = QDir(kPrefix).filePath(QStringLiteral(".orvanta-ready"));
  if (QFile::exists(marker)) return true;
  QDir(kPrefix).removeRecursively();
  QElapsedTimer timer;
  timer.start();
  const ProcessRun boot = run(kWine, {QStringLiteral("wineboot"), QStringLiteral("-i")}, env);
  waitForWineserver(env);
  if (!boot.finished || boot.exitCode != 0) {
    *error = QStringLiteral("wineboot failed (exit %1): %2").arg(boot.exitCode).arg(boot.err);
    return false;
  }
  std::cout << "Wine prefix made in " << timer.elapsed() << " ms\n";
  QFile file(marker);
  return file.open(QIODevice::WriteOnly);
}

class WineSpooler : public testing::Test {
 protected:
  static void TearDownTestSuite() {
    if (!kWine.isEmpty()) waitForWineserver(wineEnvironment(QString()));
  }

  void SetUp() override {
    if (kWine.isEmpty()) GTEST_SKIP() << "Wine is not installed";
    if (!QFile::exists(kProbe)) GTEST_SKIP() << "no mingw-w64 cross compiler: probe not built";
    ASSERT_TRUE(scratch_.isValid());
    QString error;
    ASSERT_TRUE(prepareWinePrefix(wineEnvironment(QString()), &error)) << error.toStdString();
  }

  // Runs the probe on `queue`, with the job's bytes from `jobFile` (a Linux path) when given.
  ProcessRun probe(const QString& queue, const QString& cupsServer, const QString& jobFile = {}) {
    QStringList arguments{kProbe, queue};
    // Wine's drive Z: is the Linux root.
    if (!jobFile.isEmpty()) arguments << QStringLiteral("Z:") + jobFile;
    return run(kWine, arguments, wineEnvironment(cupsServer));
  }

  QTemporaryDir scratch_;
};

TEST_F(WineSpooler, AnUnknownQueueFailsAtOpenWithInvalidPrinterName) {
  // No scheduler behind this address: the machine's own CUPS is left alone.
  const ProcessRun result = probe(QStringLiteral("orvanta-no-such-queue"),
                                  scratch_.filePath(QStringLiteral("no-scheduler.sock")));
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.out, QStringLiteral("OpenPrinter failed (error 1801)"))
      << result.err.toStdString();
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(WineSpooler, AReceiptReachesACupsQueueByteForByte) {
  const QString missing = PrivateCupsd::missingTools();
  if (!missing.isEmpty()) GTEST_SKIP() << "CUPS scheduler not installed: " << missing.toStdString();
  PrivateCupsd cupsd;
  QString error;
  ASSERT_TRUE(cupsd.start(&error)) << error.toStdString();
  const QString output = cupsd.addRawQueue(QStringLiteral("orvanta-wine"), &error);
  ASSERT_FALSE(output.isEmpty()) << error.toStdString();

  const nlohmann::json receipt = {
      {"businessName", "Corner Shop"},
      {"currencySymbol", "₦"},
      {"items", {{{"quantity", 1}, {"name", "Milk"}, {"lineTotal", 950}}}},
      {"subtotal", 950},
      {"total", 950},
      {"paymentMethod", "CARD"},
      {"cashierName", "Ada"}};
  QByteArray bytes = QByteArray::fromStdString(orvanta::buildReceiptEscPos(receipt));
  for (int value = 0; value < 256; ++value) bytes.append(static_cast<char>(value));
  const QString jobFile = scratch_.filePath(QStringLiteral("job.bin"));
  QFile job(jobFile);
  ASSERT_TRUE(job.open(QIODevice::WriteOnly) && job.write(bytes) == bytes.size());
  job.close();

  const ProcessRun result = probe(QStringLiteral("orvanta-wine"), cupsd.server(), jobFile);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.out, QStringLiteral("ok (%1 bytes)").arg(bytes.size()))
      << result.err.toStdString();
  EXPECT_EQ(result.exitCode, 0);

  // The scheduler runs the job a moment after Wine handed it over.
  for (int i = 0; i < 200 && !QFile::exists(output); ++i) QThread::msleep(50);
  QFile printed(output);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly)) << cupsd.log().toStdString();
  EXPECT_EQ(printed.readAll(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
