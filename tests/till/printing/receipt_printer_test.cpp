#include <gtest/gtest.h>

#include <orvanta/receipt_escpos.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "sample_receipt.h"
#include "services/receipt_printer.h"
#include "support/run_task.h"

using namespace orvanta;
using orvanta::printing_test::receipt;
using test_support::runTask;

namespace {

// Stands in for the operating system's spooler: records each job, answers with a preset
// outcome, and can be told to hang until released or to throw.
class FakeSpooler : public RawSpooler {
 public:
  struct Job {
    QString queue;
    QByteArray bytes;
  };

  PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) override {
    std::unique_lock lock(mutex_);
    jobs_.push_back({queueName, bytes});
    if (hang_) released_.wait(lock, [&] { return !hang_; });
    ++finished_;
    if (throwText_) throw std::runtime_error(*throwText_);
    if (answer_) return *answer_;
    return {true, QStringLiteral("ok (%1 bytes)").arg(bytes.size())};
  }

  void answerWith(PrintOutcome outcome) { answer_ = std::move(outcome); }
  void throwWith(std::string text) { throwText_ = std::move(text); }
  void hang() { hang_ = true; }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hang_ = false;
    }
    released_.notify_all();
  }
  std::vector<Job> jobs() {
    std::lock_guard lock(mutex_);
    return jobs_;
  }
  int finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Job> jobs_;
  int finished_ = 0;
  bool hang_ = false;
  std::optional<PrintOutcome> answer_;
  std::optional<std::string> throwText_;
};

class ReceiptPrinting : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logDir_.isValid());
    spooler_ = std::make_shared<FakeSpooler>();
    receiptPrinterSetup() = {spooler_, logDir_.path(), std::chrono::milliseconds(8000)};
  }
  void TearDown() override {
    spooler_->release();
    receiptPrinterSetup() = {};
  }

  QStringList logLines() const {
    QFile file(QDir(logDir_.path()).filePath("print.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // The log is written in the background; wait until it holds `count` lines.
  QStringList waitForLogLines(qsizetype count) const {
    static_cast<void>(QTest::qWaitFor([&] { return logLines().size() >= count; }, 5000));
    return logLines();
  }

  QTemporaryDir logDir_;
  std::shared_ptr<FakeSpooler> spooler_;
};

TEST_F(ReceiptPrinting, SendsTheBuiltJobOnceAndLogsTheWrittenCount) {
  EXPECT_TRUE(runTask(printReceiptDirect("Counter", receipt())));

  const std::string expected = buildReceiptEscPos(receipt());
  const auto jobs = spooler_->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "Counter");
  EXPECT_EQ(jobs[0].bytes.toStdString(), expected);

  const auto lines = waitForLogLines(1);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(
      lines[0].endsWith(QStringLiteral(" printer=\"Counter\" queue=\"Counter\" -> ok (%1 bytes)")
                            .arg(expected.size())))
      << lines[0].toStdString();
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? )")
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
}

// A printer the till calls "Front counter" prints on the system queue it was set up with; the
// log names both.
TEST_F(ReceiptPrinting, APrinterNamedApartFromItsQueuePrintsOnTheQueue) {
  EXPECT_TRUE(runTask(printReceiptDirect("Front counter", receipt(), "XP-58")));
  const auto jobs = spooler_->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "XP-58");
  const auto lines = waitForLogLines(1);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" printer=\"Front counter\" queue=\"XP-58\" -> ok")))
      << lines[0].toStdString();
}

TEST_F(ReceiptPrinting, SpoolerFailuresGiveFalseAndTheirText) {
  const struct {
    std::optional<PrintOutcome> answer;
    std::optional<std::string> thrown;
    QString logged;
  } cases[] = {
      {PrintOutcome{false, "OpenPrinter failed (error 1801)"},
       {},
       "OpenPrinter failed (error 1801)"},
      {PrintOutcome{false, "WritePrinter failed (error 5)"}, {}, "WritePrinter failed (error 5)"},
      {{}, "spooler went away", "exception: spooler went away"},
  };
  qsizetype expectedLines = 0;
  for (const auto& c : cases) {
    auto spooler = std::make_shared<FakeSpooler>();
    if (c.answer) spooler->answerWith(*c.answer);
    if (c.thrown) spooler->throwWith(*c.thrown);
    receiptPrinterSetup().spooler = spooler;
    EXPECT_FALSE(runTask(printReceiptDirect("Bar", receipt())));
    const auto lines = waitForLogLines(++expectedLines);
    ASSERT_EQ(lines.size(), expectedLines);
    EXPECT_TRUE(lines.last().endsWith(" -> " + c.logged)) << lines.last().toStdString();
  }
}

TEST_F(ReceiptPrinting, AHangingSpoolerTimesOutAndItsLateResultIsDropped) {
  receiptPrinterSetup().timeout = std::chrono::milliseconds(50);
  spooler_->hang();
  EXPECT_FALSE(runTask(printReceiptDirect("Counter", receipt())));
  auto lines = waitForLogLines(1);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith("-> timed out")) << lines[0].toStdString();

  // The worker was not stopped: released, it finishes its job, and nothing more is logged.
  EXPECT_EQ(spooler_->finished(), 0);
  spooler_->release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return spooler_->finished() == 1; }, 5000));
  QTest::qWait(100);
  EXPECT_EQ(logLines().size(), 1);
}

TEST_F(ReceiptPrinting, TwoJobsInQuickSuccessionBothPrintAndLog) {
  auto first = printReceiptDirect("A", receipt());
  auto second = printReceiptDirect("B", receipt());
  EXPECT_TRUE(runTask(std::move(first)));
  EXPECT_TRUE(runTask(std::move(second)));
  EXPECT_EQ(spooler_->jobs().size(), 2u);
  const auto lines = waitForLogLines(2);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines.filter("printer=\"A\" queue=\"A\"").size(), 1);
  EXPECT_EQ(lines.filter("printer=\"B\" queue=\"B\"").size(), 1);
}

TEST_F(ReceiptPrinting, AnUnwritableLogDoesNotChangeTheResult) {
  // A file where the folder should be.
  const QString blocker = QDir(logDir_.path()).filePath("not-a-folder");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  receiptPrinterSetup().logDir = blocker;
  EXPECT_TRUE(runTask(printReceiptDirect("Counter", receipt())));
  spooler_->answerWith({false, "OpenPrinter failed (error 2)"});
  EXPECT_FALSE(runTask(printReceiptDirect("Counter", receipt())));
}

TEST_F(ReceiptPrinting, AReceiptThatCannotBeBuiltFailsBeforeTheSpooler) {
  nlohmann::json bad = receipt();
  bad["tenantName"] = 5;
  EXPECT_THROW(runTask(printReceiptDirect("Counter", bad)), ReceiptFormatError);
  EXPECT_TRUE(spooler_->jobs().empty());
  QTest::qWait(100);
  EXPECT_TRUE(logLines().isEmpty());
}

TEST(PrintLog, TimeHasMillisecondsAndMicrosecondsOnlyWhenNotZero) {
  const qint64 seconds = 1741944413;
  const QString local =
      QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  EXPECT_EQ(printLogLine(seconds * 1000000 + 589000, "ok (412 bytes)", "Counter", "Counter"),
            local + ".589 printer=\"Counter\" queue=\"Counter\" -> ok (412 bytes)");
  EXPECT_EQ(printLogLine(seconds * 1000000 + 589412, "timed out", "P", "Q"),
            local + ".589412 printer=\"P\" queue=\"Q\" -> timed out");
  EXPECT_EQ(printLogLine(seconds * 1000000 + 7, "x", "P", "P"),
            local + ".000007 printer=\"P\" queue=\"P\" -> x");
}

}  // namespace
