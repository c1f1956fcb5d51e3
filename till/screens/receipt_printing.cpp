#include "screens/receipt_printing.h"

#include "api/api_client.h"
#include "models/models.h"
#include "services/receipt_printer.h"

QCoro::Task<bool> printOnDefaultPrinter(ApiClient* api, QByteArray job) {
  if (api == nullptr) co_return false;
  try {
    const ApiClient::Json answer = co_await api->listPrinters();
    const QList<PrinterConfig> printers = listFromJson<PrinterConfig>(
        answer.contains("printers") ? answer["printers"] : ApiClient::Json(), "printers");
    for (const PrinterConfig& printer : printers) {
      if (!printer.isDefault) continue;
      if (printer.type != QLatin1String("USB") || !printer.address || printer.address->isEmpty())
        co_return false;
      co_return co_await orvanta::_printRawViaWin32(job, printer.name, printer.queueName());
    }
  } catch (const std::exception&) {
    // The refund or the shift is recorded either way; printing problems are in the print log.
  }
  co_return false;
}
