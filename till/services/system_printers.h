#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace orvanta {

// A printer queue the operating system knows.
struct SystemPrinter {
  QString displayName;  // what the user picks by: the system's description of it
  QString identifier;   // the system's own name for it: the queue raw jobs are sent to
};

// The operating system's printer list. The default source asks the print system; tests and the
// screens' own tests swap in a fixed list. A source may throw when the list cannot be read.
using SystemPrinterSource = std::function<QList<SystemPrinter>()>;
SystemPrinterSource& systemPrinterSource();

// The printers from the current source.
QList<SystemPrinter> systemPrinters();

}  // namespace orvanta
