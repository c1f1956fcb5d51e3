#pragma once

// Sends print jobs to a configured receipt printer, whatever its kind: a USB printer through
// this PC's spooler (which logs every attempt), a network printer through the backend, which is
// the one that reaches it. Callers get what happened in words they can show the cashier.

#include <orvanta/receipt_escpos.h>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/models.h"

class ApiClient;

struct PrintResult {
  bool printed = false;
  bool drawerOpened = false;  // the job that printed carried the drawer kick
  QString reason;             // why it did not print, in a few words; "" when it printed
  bool mayRetry = true;       // false when trying again cannot help (a printer this PC can't drive)
};

// How `printer` lays out receipts: its roll width and drawer setting.
orvanta::ReceiptLayout layoutFor(const PrinterConfig& printer, bool copy = false);

// The heading of a test print or a shift report: the business's name, or the software's name
// when the business has none yet.
QString receiptHeading(const std::optional<BusinessSettings>& settings);

// Sends `job` to `printer`. Never throws.
QCoro::Task<PrintResult> sendJob(ApiClient* api, PrinterConfig printer, QByteArray job);

// Builds `receipt` for `printer` (a reprint when `copy`) and sends it. Never throws: a receipt
// the builder cannot read does not print.
QCoro::Task<PrintResult> printReceiptOn(ApiClient* api, PrinterConfig printer,
                                        nlohmann::json receipt, bool copy = false);

// The printer marked as the default, none when there is none.
std::optional<PrinterConfig> defaultPrinter(const QList<PrinterConfig>& printers);

// The job `build` makes for the default printer (its layout in hand), sent there. Not printed,
// with the reason, when there is no default printer or the job cannot be built. Never throws.
QCoro::Task<PrintResult> printOnDefaultPrinter(
    ApiClient* api, std::function<std::string(const orvanta::ReceiptLayout&)> build);

// A receipt object printed on the default printer (a reprint when `copy`). Never throws.
QCoro::Task<PrintResult> printReceiptOnDefaultPrinter(ApiClient* api, nlohmann::json receipt,
                                                      bool copy = false);
