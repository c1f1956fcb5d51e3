#include "services/system_printers.h"

#include <QPrinterInfo>

namespace orvanta {
namespace {

QList<SystemPrinter> queryPrintSystem() {
  QList<SystemPrinter> printers;
  // The description is what people recognise ("Xprinter XP-58"); the printer name is the queue
  // the spooler accepts, which is what gets stored and printed to.
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    const QString description = info.description().trimmed();
    printers.append({description.isEmpty() ? info.printerName() : description, info.printerName()});
  }
  return printers;
}

}  // namespace

SystemPrinterSource& systemPrinterSource() {
  static SystemPrinterSource source = queryPrintSystem;
  return source;
}

QList<SystemPrinter> systemPrinters() {
  const SystemPrinterSource& source = systemPrinterSource();
  return source ? source() : queryPrintSystem();
}

}  // namespace orvanta
