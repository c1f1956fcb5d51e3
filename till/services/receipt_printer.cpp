#include "services/receipt_printer.h"

#include <orvanta/receipt_escpos.h>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QStandardPaths>
#include <exception>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvanta {
namespace {

std::shared_ptr<RawSpooler> currentSpooler() {
  auto spooler = receiptPrinterSetup().spooler;
  return spooler ? spooler : systemRawSpooler();
}

PrintOutcome writeWith(RawSpooler& spooler, const QString& printerName, const QByteArray& bytes) {
  try {
    return spooler.writeRaw(printerName, bytes);
  } catch (const std::exception& error) {
    return {false, QStringLiteral("exception: ") + QString::fromUtf8(error.what())};
  } catch (...) {
    return {false, QStringLiteral("exception: unknown error")};
  }
}

QString logFolder() {
  const QString dir = receiptPrinterSetup().logDir;
  return dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dir;
}

void syncToDisk(QFile& file) {
#ifdef _WIN32
  _commit(file.handle());
#else
  ::fsync(file.handle());
#endif
}

}  // namespace

ReceiptPrinterSetup& receiptPrinterSetup() {
  static ReceiptPrinterSetup setup;
  return setup;
}

QCoro::Task<bool> printReceiptDirect(QString printerName, nlohmann::json receipt) {
  return printReceiptDirect(printerName, std::move(receipt), printerName);
}

QCoro::Task<bool> printReceiptDirect(QString printerName, nlohmann::json receipt,
                                     QString queueName) {
  const std::string job = buildReceiptEscPos(receipt);
  co_return co_await _printRawViaWin32(QByteArray(job.data(), static_cast<qsizetype>(job.size())),
                                       printerName, queueName);
}

QCoro::Task<bool> _printRawViaWin32(QByteArray bytes, QString printerName, QString queueName) {
  if (queueName.isEmpty()) queueName = printerName;
  PrintOutcome outcome;
  try {
    QPromise<PrintOutcome> promise;
    QFutureWatcher<PrintOutcome> watcher;
    watcher.setFuture(promise.future());
    promise.start();
    // The worker owns its copies and the promise; if the wait gives up, it still runs the
    // sequence to the end and its result lands in a future nobody reads.
    std::thread([promise = std::move(promise), spooler = currentSpooler(), bytes,
                 queueName]() mutable {
      promise.addResult(writeWith(*spooler, queueName, bytes));
      promise.finish();
    }).detach();

    const auto finished =
        co_await qCoro(&watcher, &QFutureWatcherBase::finished, receiptPrinterSetup().timeout);
    if (finished && watcher.future().resultCount() > 0) {
      outcome = watcher.future().result();
    } else {
      outcome = {false, QStringLiteral("timed out")};
    }
  } catch (const std::exception& error) {
    outcome = {false, QStringLiteral("exception: ") + QString::fromUtf8(error.what())};
  }

  _logPrintOutcome(outcome.text, printerName, queueName);
  co_return outcome.ok;
}

PrintOutcome _writeRawWin32(const QString& printerName, const QByteArray& bytes) {
  return writeWith(*currentSpooler(), printerName, bytes);
}

QString printLogLine(qint64 microsSinceEpoch, const QString& outcome, const QString& printerName,
                     const QString& queueName) {
  const qint64 seconds = microsSinceEpoch >= 0 ? microsSinceEpoch / 1000000
                                               : -((-microsSinceEpoch + 999999) / 1000000);
  const qint64 fraction = microsSinceEpoch - seconds * 1000000;
  QString time =
      QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  time += QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
  if (fraction % 1000 != 0)
    time += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
  return QStringLiteral("%1 printer=\"%2\" queue=\"%3\" -> %4")
      .arg(time, printerName, queueName, outcome);
}

void _logPrintOutcome(const QString& outcome, const QString& printerName,
                      const QString& queueName) {
  try {
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const QString line = printLogLine(now, outcome, printerName, queueName) + QLatin1Char('\n');
    std::thread([dir = logFolder(), line] {
      try {
        if (dir.isEmpty() || !QDir().mkpath(dir)) return;
        QFile file(QDir(dir).filePath(QStringLiteral("print.log")));
        // Unbuffered, so each line goes out in one append and lines of overlapping jobs stay
        // whole.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
        file.write(line.toUtf8());
        syncToDisk(file);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
  }
}

}  // namespace orvanta
