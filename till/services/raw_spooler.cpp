#include "services/raw_spooler.h"

#ifdef _WIN32
#include <string_view>

#include "services/winspool_writer.h"
#else
#include <cups/cups.h>
#endif

namespace orvanta {
namespace {

#ifdef _WIN32

std::string_view view(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The winspool sequence lives in winspool_writer, free of Qt; this only converts the name to
// UTF-16 and the result to the till's outcome.
class WinspoolSpooler final : public RawSpooler {
 public:
  PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) override {
    const WinspoolResult result = writeRawToWinspool(queueName.toStdWString(), view(bytes));
    return {result.ok, QString::fromStdString(result.text)};
  }
};

#else

// The CUPS counterpart of the winspool sequence: look the queue up, create a job, send the whole
// job as one raw document. A failure names the CUPS call, its IPP status in decimal and CUPS's own
// text for it, read straight after the call. A job that could not be completed is cancelled so that
// no half job stays queued.
PrintOutcome failure(const char* call) {
  const auto status = static_cast<unsigned long>(cupsLastError());
  return {false, QStringLiteral("%1 failed (error %2: %3)")
                     .arg(QLatin1String(call))
                     .arg(status)
                     .arg(QString::fromUtf8(cupsLastErrorString()))};
}

class CupsSpooler final : public RawSpooler {
 public:
  PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) override {
    const QByteArray queue = queueName.toUtf8();
    // An empty name would make CUPS pick its default queue.
    if (queue.isEmpty()) return {false, QStringLiteral("cupsGetNamedDest failed (no queue name)")};
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (dest == nullptr) return failure("cupsGetNamedDest");
    cupsFreeDests(1, dest);

    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), "Orvanta Receipt", 0, nullptr);
    if (job == 0) return failure("cupsCreateJob");

    PrintOutcome outcome;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, "Orvanta Receipt",
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      outcome = failure("cupsStartDocument");
    } else if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(),
                                    static_cast<size_t>(bytes.size())) != HTTP_STATUS_CONTINUE) {
      outcome = failure("cupsWriteRequestData");
      cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
    } else if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) >
               IPP_STATUS_OK_CONFLICTING) {
      // The scheduler only confirms the data once the document is finished.
      outcome = failure("cupsFinishDocument");
    } else {
      return {true, QStringLiteral("ok (%1 bytes)").arg(bytes.size())};
    }
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
    return outcome;
  }
};

#endif

}  // namespace

std::shared_ptr<RawSpooler> systemRawSpooler() {
#ifdef _WIN32
  return std::make_shared<WinspoolSpooler>();
#else
  return std::make_shared<CupsSpooler>();
#endif
}

}  // namespace orvanta
