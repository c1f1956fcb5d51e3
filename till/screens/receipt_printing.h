#pragma once

// Prints a ready-made ESC/POS job (a refund receipt, a shift report) on the till's default
// receipt printer, the way the sell screen prints sales: only a USB printer with a system queue
// is printed to, through the spooler path that logs every attempt.

#include <QByteArray>
#include <QCoro/QCoroTask>

class ApiClient;

// True when the default printer took the job; false when there is none, it is not a USB printer
// the till can reach, or the job failed (the print log says why). Never throws.
QCoro::Task<bool> printOnDefaultPrinter(ApiClient* api, QByteArray job);
