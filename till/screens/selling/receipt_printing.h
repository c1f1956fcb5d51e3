#pragma once

// Printing on the till's default receipt printer. Only a USB printer with a system queue is
// printed to, through the spooler path that logs every attempt: a ready-made ESC/POS job (a
// refund receipt, a shift report), or a sale's receipt at checkout beside the sale-complete
// dialog, with the one-time offer to set a printer up on a till that has none.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/models.h"

class ApiClient;
class AppState;
class QWidget;
class SaleSuccessDialog;

// The printer marked as the default, none when there is none.
std::optional<PrinterConfig> defaultPrinter(const QList<PrinterConfig>& printers);

// True when the default printer took the job; false when there is none, it is not a USB printer
// the till can reach, or the job failed (the print log says why). Never throws.
QCoro::Task<bool> printOnDefaultPrinter(ApiClient* api, QByteArray job);

// A sale's receipt at checkout, for the sell screen that owns this (and outlives it).
class SaleReceipts {
 public:
  // `reload` runs once a printer was set up here, so that the screen holds the new list.
  SaleReceipts(AppState& state, QWidget* screen, std::function<QCoro::Task<>()> reload);

  // Shows the sale-complete dialog over the screen until the cashier closes it.
  QCoro::Task<> show(nlohmann::json receipt);

  // Prints `receipt` on `printer`, the default one, alongside show(): the dialog then says the
  // drawer opened. Without a printer, the owner is offered to set one up, once per screen.
  QCoro::Task<> print(nlohmann::json receipt, std::optional<PrinterConfig> printer);

 private:
  QCoro::Task<> _promptPrinterSetup();
  QCoro::Task<> _createDefaultPrinter(QString name, QString address);

  AppState& state_;
  QWidget* screen_;
  std::function<QCoro::Task<>()> reload_;
  bool promptShown_ = false;
  QPointer<SaleSuccessDialog> dialog_;  // the sale-complete dialog while it is open
};
