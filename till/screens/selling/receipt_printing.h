#pragma once

// A sale's receipt at checkout, printed on the till's default printer (a USB printer through the
// spooler, a network printer through the backend) beside the sale-complete dialog, which says
// whether it printed and offers to print again; and the one-time offer to set a printer up on a
// till that has none.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/models.h"
#include "screens/common/printer_jobs.h"

class ApiClient;
class AppState;
class QWidget;
class SaleSuccessDialog;

// A sale's receipt at checkout, for the sell screen that owns this (and outlives it).
class SaleReceipts {
 public:
  // `reload` runs once a printer was set up here, so that the screen holds the new list.
  SaleReceipts(AppState& state, QWidget* screen, std::function<QCoro::Task<>()> reload);

  // Shows the sale-complete dialog over the screen until the cashier closes it.
  QCoro::Task<> show(nlohmann::json receipt);

  // Prints `receipt` on `printer`, the default one, alongside show(): the dialog says how it
  // went. Without a printer, the owner is offered to set one up, once per screen.
  QCoro::Task<> print(nlohmann::json receipt, std::optional<PrinterConfig> printer);

 private:
  // The receipt being printed at checkout and what became of it.
  struct Job {
    nlohmann::json receipt;
    std::optional<PrinterConfig> printer;
    std::optional<PrintResult> result;  // none while the printer has the job
  };

  QCoro::Task<> _send();
  // Tells the open dialog, when it shows this job's receipt, how printing went.
  void _showStatus();
  QCoro::Task<> _promptPrinterSetup();
  QCoro::Task<> _createDefaultPrinter(QString name, QString address);

  AppState& state_;
  QWidget* screen_;
  std::function<QCoro::Task<>()> reload_;
  bool promptShown_ = false;
  QPointer<SaleSuccessDialog> dialog_;  // the sale-complete dialog while it is open
  Job job_;
};
