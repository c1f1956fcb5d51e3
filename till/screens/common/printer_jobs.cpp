#include "screens/common/printer_jobs.h"

#include <exception>

#include "api/api_client.h"
#include "api/failure_text.h"
#include "services/receipt_printer.h"

orvanta::ReceiptLayout layoutFor(const PrinterConfig& printer, bool copy) {
  return {.columns = printer.paperColumns,
          .drawerForCardAndTransfer = printer.drawerForCardAndTransfer,
          .copy = copy};
}

QString receiptHeading(const std::optional<BusinessSettings>& settings) {
  if (!settings) return QStringLiteral("Orvanta");
  return settings->businessName.isEmpty() ? settings->softwareName : settings->businessName;
}

QCoro::Task<PrintResult> sendJob(ApiClient* api, PrinterConfig printer, QByteArray job) {
  PrintResult result;
  try {
    if (printer.type == QLatin1String("USB")) {
      if (!printer.address || printer.address->trimmed().isEmpty()) {
        result.reason = printer.name + QStringLiteral(" has no system printer picked");
        result.mayRetry = false;
      } else if (co_await orvanta::_printRawViaWin32(job, printer.name, printer.queueName())) {
        result.printed = true;
      } else {
        result.reason = printer.name + QStringLiteral(" did not take the job (is it on?)");
      }
    } else if (printer.type == QLatin1String("NETWORK")) {
      if (api == nullptr) {
        result.reason = QStringLiteral("not connected to the backend");
      } else {
        co_await api->printOnNetworkPrinter(printer.id, job);
        result.printed = true;
      }
    } else {
      result.reason =
          printer.name + QStringLiteral(" is a Bluetooth printer, which this PC does not drive");
      result.mayRetry = false;
    }
  } catch (const std::exception& error) {
    result.reason = failureText(error);
    // The backend's sentence ends in a full stop; the dialog goes on after it.
    if (result.reason.endsWith(QLatin1Char('.'))) result.reason.chop(1);
  }
  co_return result;
}

QCoro::Task<PrintResult> printReceiptOn(ApiClient* api, PrinterConfig printer,
                                        nlohmann::json receipt, bool copy) {
  const orvanta::ReceiptLayout layout = layoutFor(printer, copy);
  std::string job;
  bool kicks = false;
  try {
    job = orvanta::buildReceiptEscPos(receipt, layout);
    kicks = orvanta::receiptOpensDrawer(receipt, layout);
  } catch (const std::exception&) {
    co_return PrintResult{false, false, QStringLiteral("the receipt could not be read"), false};
  }
  PrintResult result = co_await sendJob(api, std::move(printer),
                                        QByteArray(job.data(), static_cast<qsizetype>(job.size())));
  result.drawerOpened = result.printed && kicks;
  co_return result;
}

std::optional<PrinterConfig> defaultPrinter(const QList<PrinterConfig>& printers) {
  for (const PrinterConfig& printer : printers) {
    if (printer.isDefault) return printer;
  }
  return std::nullopt;
}

QCoro::Task<PrintResult> printOnDefaultPrinter(
    ApiClient* api, std::function<std::string(const orvanta::ReceiptLayout&)> build) {
  if (api == nullptr) co_return PrintResult{false, false, QStringLiteral("not connected")};
  std::optional<PrinterConfig> printer;
  try {
    const ApiClient::Json answer = co_await api->listPrinters();
    printer = defaultPrinter(listFromJson<PrinterConfig>(
        answer.contains("printers") ? answer["printers"] : ApiClient::Json(), "printers"));
  } catch (const std::exception& error) {
    co_return PrintResult{false, false, failureText(error)};
  }
  if (!printer) co_return PrintResult{false, false, QStringLiteral("no receipt printer is set up")};
  std::string job;
  try {
    job = build(layoutFor(*printer));
  } catch (const std::exception&) {
    co_return PrintResult{false, false, QStringLiteral("the receipt could not be read")};
  }
  co_return co_await sendJob(api, *printer,
                             QByteArray(job.data(), static_cast<qsizetype>(job.size())));
}

QCoro::Task<PrintResult> printReceiptOnDefaultPrinter(ApiClient* api, nlohmann::json receipt,
                                                      bool copy) {
  bool kicks = false;
  PrintResult result =
      co_await printOnDefaultPrinter(api, [&, copy](const orvanta::ReceiptLayout& layout) {
        orvanta::ReceiptLayout asked = layout;
        asked.copy = copy;
        kicks = orvanta::receiptOpensDrawer(receipt, asked);
        return orvanta::buildReceiptEscPos(receipt, asked);
      });
  result.drawerOpened = result.printed && kicks;
  co_return result;
}
