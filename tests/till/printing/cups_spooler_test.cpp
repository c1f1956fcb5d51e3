// The system spooler of non-Windows builds against a real CUPS scheduler of the test's own.

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <orvanta/receipt_escpos.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "private_cupsd.h"
#include "sample_receipt.h"
#include "services/receipt_printer.h"
#include "support/run_task.h"

using namespace orvanta;
using orvanta::printing_test::PrivateCupsd;
using orvanta::printing_test::receipt;
using ::test_support::runTask;

namespace {

// Points CUPS_SERVER, for this process and the print workers it starts, at `server`, and drops
// this thread's cached connection to the previous one; restores both when it goes.
class CupsServerOverride {
 public:
  explicit CupsServerOverride(const QString& server)
      : hadPrevious_(qEnvironmentVariableIsSet("CUPS_SERVER")), previous_(qgetenv("CUPS_SERVER")) {
    // The variable is set before the call below, since a null server makes CUPS work out its
    // default again, and it reads CUPS_SERVER for that. The destructor keeps the same order.
    qputenv("CUPS_SERVER", server.toUtf8());
    cupsSetServer(nullptr);
  }
  ~CupsServerOverride() {
    // Unset and set to nothing are different states, but qgetenv() returns an empty array for
    // both, so the flag decides which one to restore.
    if (hadPrevious_) {
      qputenv("CUPS_SERVER", previous_);
    } else {
      qunsetenv("CUPS_SERVER");
    }
    cupsSetServer(nullptr);
  }
  // A copy would restore the environment a second time, possibly while another override is in
  // force.
  CupsServerOverride(const CupsServerOverride&) = delete;
  CupsServerOverride& operator=(const CupsServerOverride&) = delete;

 private:
  bool hadPrevious_;
  QByteArray previous_;
};

// The backend writes the job once the scheduler runs it, a moment after the spooler took it.
QByteArray waitForJob(const QString& path) {
  // The result of the wait is dropped on purpose: if no file appears within ten seconds, opening
  // it fails and the empty array makes the caller's comparison fail.
  static_cast<void>(QTest::qWaitFor([&] { return QFile::exists(path); }, 10000));
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CupsSpooling : public testing::Test {
 protected:
  // A skip or failed assertion here keeps the test body from running, but TearDown still runs.
  // Both helpers are therefore optional, and resetting an empty one does nothing.
  void SetUp() override {
    const QString missing = PrivateCupsd::missingTools();
    if (!missing.isEmpty())
      GTEST_SKIP() << "CUPS scheduler not installed: " << missing.toStdString();
    cupsd_.emplace();
    QString error;
    ASSERT_TRUE(cupsd_->start(&error)) << error.toStdString();
    server_.emplace(cupsd_->server());
    output_ = cupsd_->addRawQueue(QStringLiteral("orvanta-test"), &error);
    ASSERT_FALSE(output_.isEmpty()) << error.toStdString();
  }
  void TearDown() override {
    receiptPrinterSetup() = {};
    // The override goes before the scheduler it points at, the reverse of the order in SetUp.
    server_.reset();
    cupsd_.reset();
  }

  std::optional<PrivateCupsd> cupsd_;
  std::optional<CupsServerOverride> server_;
  QString output_;
};

TEST_F(CupsSpooling, EveryByteReachesTheQueueUntouched) {
  QByteArray bytes = QByteArray::fromStdString(buildReceiptEscPos(receipt()));
  // Adds each byte value once, zero and line ends included, so that a text conversion or a cut at
  // a zero byte would show up.
  for (int value = 0; value < 256; ++value) bytes.append(static_cast<char>(value));

  const PrintOutcome outcome = systemRawSpooler()->writeRaw(QStringLiteral("orvanta-test"), bytes);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, QStringLiteral("ok (%1 bytes)").arg(bytes.size()));
  EXPECT_EQ(waitForJob(output_), bytes) << cupsd_->log().toStdString();
}

TEST_F(CupsSpooling, AReceiptPrintsFromItsWorkerAndIsLogged) {
  QTemporaryDir logDir;
  ASSERT_TRUE(logDir.isValid());
  // No spooler is supplied, yet the job must still arrive in the CUPS queue, which is checked
  // below along with the log.
  receiptPrinterSetup() = {nullptr, logDir.path(), std::chrono::milliseconds(8000)};

  EXPECT_TRUE(runTask(printReceiptDirect(QStringLiteral("orvanta-test"), receipt())));
  const std::string expected = buildReceiptEscPos(receipt());
  EXPECT_EQ(waitForJob(output_).toStdString(), expected) << cupsd_->log().toStdString();

  QFile log(QDir(logDir.path()).filePath(QStringLiteral("print.log")));
  // While the file is not open, size() asks the file system, so each pass sees the current length.
  static_cast<void>(QTest::qWaitFor([&] { return log.size() > 0; }, 5000));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(
      QString::fromUtf8(log.readAll())
          .endsWith(
              QStringLiteral(" printer=\"orvanta-test\" queue=\"orvanta-test\" -> ok (%1 bytes)\n")
                  .arg(expected.size())));
}

TEST_F(CupsSpooling, RefusedJobsNameTheCupsCallAndItsError) {
  // This queue exists but takes no jobs, so the look-up succeeds and the failure comes one step
  // later than for the unknown queue.
  QString error;
  ASSERT_FALSE(cupsd_->addRawQueue(QStringLiteral("orvanta-closed"), &error).isEmpty())
      << error.toStdString();
  ASSERT_TRUE(cupsd_->rejectJobs(QStringLiteral("orvanta-closed"), &error)) << error.toStdString();

  const struct {
    QString queue;
    QString text;
  } cases[] = {
      {QStringLiteral("orvanta-no-such-queue"),
       QStringLiteral("cupsGetNamedDest failed (error 1030: ")},  // client-error-not-found
      {QStringLiteral("orvanta-closed"),
       QStringLiteral("cupsCreateJob failed (error 1286: ")},  // server-error-not-accepting-jobs
  };
  for (const auto& c : cases) {
    const PrintOutcome outcome = systemRawSpooler()->writeRaw(c.queue, QByteArray("\x1b@", 2));
    EXPECT_FALSE(outcome.ok) << c.queue.toStdString();
    // The text between the error number and the closing bracket is left unchecked, as its wording
    // comes from CUPS.
    EXPECT_TRUE(outcome.text.startsWith(c.text) && outcome.text.endsWith(')'))
        << outcome.text.toStdString();
  }
}

// Needs no scheduler and so does not use the fixture; it runs even where the CUPS tools are
// absent. The socket path lies in a new, empty directory, so nothing can answer there.
TEST(CupsWithoutScheduler, AnUnreachableSchedulerFailsAtTheLookUp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const CupsServerOverride server(dir.filePath(QStringLiteral("no-scheduler.sock")));
  const PrintOutcome outcome =
      systemRawSpooler()->writeRaw(QStringLiteral("orvanta-test"), QByteArray("\x1b@", 2));
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("cupsGetNamedDest failed (error ")))
      << outcome.text.toStdString();
}

}  // namespace
