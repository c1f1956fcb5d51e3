#include "services/system_printers.h"

#include <QPrinterInfo>

namespace orvanta {
namespace {

QList<SystemPrinter> queryPrintSystem() {
  QList<SystemPrinter> printers;
  // The queue name is the one the spooler accepts, so it serves as the display name as well.
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    printers.append({info.printerName(), info.printerName()});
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
