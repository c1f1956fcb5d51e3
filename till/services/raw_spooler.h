#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace orvanta {

// What became of one print job: whether the spooler took the data, and a short text saying what
// happened ("ok (412 bytes)", "OpenPrinter failed (error 1801)", "timed out").
struct PrintOutcome {
  bool ok = false;
  QString text;
};

// The operating system's print queue, fed one raw document per job so that the printer gets the
// ESC/POS bytes untouched by any driver. Called on a worker thread, one call per job; calls for
// different jobs may overlap. Implementations report failures in the outcome and may throw only
// for the unexpected (the caller turns that into an "exception: " outcome).
class RawSpooler {
 public:
  virtual ~RawSpooler() = default;
  virtual PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) = 0;
};

// The spooler of this platform: winspool on Windows, a CUPS raw job elsewhere.
std::shared_ptr<RawSpooler> systemRawSpooler();

}  // namespace orvanta
