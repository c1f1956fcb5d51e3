#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace orvanta::printing_test {

// A CUPS scheduler of the test's own: its configuration, spool, logs and socket live in a
// temporary folder, so the machine's CUPS setup is neither used nor changed. Queues send each job
// through a tiny "capture" backend that stores the bytes it receives in a file, which is what a
// raw queue on a receipt printer would pass on untouched. The scheduler is stopped when this
// object goes, on every path.
class PrivateCupsd {
 public:
  PrivateCupsd() = default;
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Empty when cupsd and its admin tools are installed, else what is missing.
  static QString missingTools();

  // Starts the scheduler and waits until it answers. False with `error` set when it does not.
  bool start(QString* error);

  // The scheduler's address for CUPS_SERVER, lpadmin -h and cupsSetServer: its unix socket.
  QString server() const;

  // Adds an enabled raw queue and returns the file that receives its jobs' bytes.
  QString addRawQueue(const QString& name, QString* error);

  // Makes the queue refuse new jobs.
  bool rejectJobs(const QString& name, QString* error);

  // The scheduler's error log, for failure messages.
  QString log() const;

 private:
  bool runTool(const QString& tool, const QStringList& arguments, QString* error) const;

  QTemporaryDir dir_{QStringLiteral("/tmp/orvanta-cupsd-XXXXXX")};
  QProcess cupsd_;
};

}  // namespace orvanta::printing_test
