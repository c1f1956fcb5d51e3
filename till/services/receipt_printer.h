#pragma once

// Prints a sale's receipt on a receipt printer the operating system knows, as one raw ESC/POS
// job through the spooler. The spooler runs on a worker thread of its own for each job and the
// caller waits for it at most 8 seconds, so a slow or missing printer never holds the interface.
// Every attempt appends one line to "print.log" in the per-user application-support folder.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "services/raw_spooler.h"

namespace orvanta {

// Where jobs go and what they wait for. The defaults are the real ones; tests put in a fake
// spooler, a scratch log folder and a short wait.
struct ReceiptPrinterSetup {
  std::shared_ptr<RawSpooler> spooler;  // none: systemRawSpooler()
  QString logDir;                       // empty: the per-user application-support folder
  std::chrono::milliseconds timeout{8000};
};
ReceiptPrinterSetup& receiptPrinterSetup();

// Builds the ESC/POS job of `receipt` and prints it on the queue `printerName`. True when the
// spooler accepted the job. A receipt that cannot be built (a key of the wrong kind) ends the
// task with the builder's ReceiptFormatError before anything is sent or logged.
QCoro::Task<bool> printReceiptDirect(QString printerName, nlohmann::json receipt);
// The same on the system queue `queueName`; the log names both the printer and the queue.
QCoro::Task<bool> printReceiptDirect(QString printerName, nlohmann::json receipt,
                                     QString queueName);

// Sends ready-made bytes: runs the spooler on a worker, waits for it at most the time-out
// ("timed out" then; the late result is dropped), logs the outcome and returns its truth value.
// An empty `queueName` means the queue is called `printerName`.
QCoro::Task<bool> _printRawViaWin32(QByteArray bytes, QString printerName, QString queueName = {});

// The spooler sequence itself, on the calling thread; never throws.
PrintOutcome _writeRawWin32(const QString& printerName, const QByteArray& bytes);

// Appends one line to the print log: the local time, printer="name" queue="name" -> outcome.
// The write runs in the background and is not waited for. Never throws: printing does not fail
// because of its log.
void _logPrintOutcome(const QString& outcome, const QString& printerName, const QString& queueName);

// The log line without its line feed, for a given local time in microseconds since the epoch.
QString printLogLine(qint64 microsSinceEpoch, const QString& outcome, const QString& printerName,
                     const QString& queueName);

}  // namespace orvanta
