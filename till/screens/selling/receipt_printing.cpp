#include "screens/selling/receipt_printing.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <stdexcept>

#include "api/api_client.h"
#include "screens/selling/sale_success_dialog.h"
#include "screens/selling/sell_dialogs.h"
#include "services/system_printers.h"
#include "state/app_state.h"
#include "widgets/notice.h"

SaleReceipts::SaleReceipts(AppState& state, QWidget* screen, std::function<QCoro::Task<>()> reload)
    : state_(state), screen_(screen), reload_(std::move(reload)) {}

QCoro::Task<> SaleReceipts::show(nlohmann::json receipt) {
  QPointer<SaleSuccessDialog> dialog = new SaleSuccessDialog(receipt, screen_);
  dialog_ = dialog;
  QObject::connect(dialog, &SaleSuccessDialog::printAgainRequested, dialog, [this] { _send(); });
  _showStatus();
  co_await waitUntilClosed(dialog, false);
  if (dialog) dialog->deleteLater();
}

void SaleReceipts::_showStatus() {
  if (!dialog_ || dialog_->receipt() != job_.receipt) return;
  if (!job_.printer) {
    dialog_->showNotPrinted(QStringLiteral("no receipt printer is set up"), false);
  } else if (!job_.result) {
    dialog_->showPrinting();
  } else if (job_.result->printed) {
    dialog_->showPrinted(job_.result->drawerOpened);
  } else {
    dialog_->showNotPrinted(job_.result->reason, job_.result->mayRetry);
  }
}

QCoro::Task<> SaleReceipts::_send() {
  QPointer<QWidget> self(screen_);
  if (!job_.printer) co_return;
  const nlohmann::json receipt = job_.receipt;
  job_.result.reset();
  _showStatus();
  PrintResult result = co_await printReceiptOn(state_.api(), *job_.printer, receipt);
  // A later sale has its own job by now.
  if (!self || job_.receipt != receipt) co_return;
  job_.result = std::move(result);
  _showStatus();
}

QCoro::Task<> SaleReceipts::print(nlohmann::json receipt, std::optional<PrinterConfig> printer) {
  QPointer<QWidget> self(screen_);
  job_ = {receipt, printer, std::nullopt};
  if (printer) {
    co_await _send();
    co_return;
  }
  const bool owner = state_.user() && state_.user()->role == QLatin1String("SUPER_ADMIN");
  if (promptShown_ || !owner) co_return;
  promptShown_ = true;
  // Let checkout open the sale-complete dialog first.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  co_await _promptPrinterSetup();
}

QCoro::Task<> SaleReceipts::_createDefaultPrinter(QString name, QString address) {
  ApiClient* api = state_.api();
  if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
  nlohmann::json body = nlohmann::json::object();
  body["name"] = name.toStdString();
  body["type"] = std::string("USB");
  body["address"] = address.toStdString();
  body["isDefault"] = true;
  co_await api->createPrinter(body);
}

QCoro::Task<> SaleReceipts::_promptPrinterSetup() {
  QPointer<QWidget> self(screen_);
  if (!self) co_return;
  QList<orvanta::SystemPrinter> found;
  try {
    found = orvanta::systemPrinters();
  } catch (...) {
    co_return;
  }

  if (found.size() == 1) {
    const orvanta::SystemPrinter printer = found.first();
    try {
      co_await _createDefaultPrinter(printer.displayName, printer.identifier);
      if (!self) co_return;
      co_await reload_();
      if (!self) co_return;
      showNotice(screen_, QStringLiteral("Printer detected and set up automatically: ") +
                              printer.displayName);
    } catch (...) {
    }
    co_return;
  }

  // Ask once the sale-complete dialog has closed: the question must not hide the total and the
  // change from the cashier.
  if (QPointer<SaleSuccessDialog> shown = dialog_; shown && shown->isVisible()) {
    co_await qCoro(shown.data(), &QDialog::finished);
    if (!self) co_return;
  }
  QPointer<QDialog> dialog = makePrinterPromptDialog(screen_, found);
  const std::optional<int> result = co_await waitUntilClosed(dialog);
  if (dialog) dialog->deleteLater();
  if (!self || !result) co_return;
  const int index = *result - kPickedPrinter;
  if (index < 0 || index >= found.size()) co_return;
  try {
    co_await _createDefaultPrinter(found[index].displayName, found[index].identifier);
    if (!self) co_return;
    co_await reload_();
  } catch (...) {
  }
}
