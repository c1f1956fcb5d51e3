#include "services/raw_spooler.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <string>
#else
#include <cups/cups.h>
#endif

namespace orvanta {
namespace {

QString failure(const char* step, unsigned long code) {
  return QStringLiteral("%1 failed (error %2)").arg(QLatin1String(step)).arg(code);
}

QString written(qint64 count) {
  return QStringLiteral("ok (%1 bytes)").arg(count);
}

#ifdef _WIN32

// The winspool sequence: open, start document and page, one WritePrinter with the whole job,
// then close everything that was opened, in reverse order, on every path. GetLastError is read
// straight after the failing call so the code belongs to that call.
class WinspoolSpooler final : public RawSpooler {
 public:
  PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) override {
    std::wstring queue = queueName.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(queue.data(), &printer, nullptr)) {
      return {false, failure("OpenPrinter", GetLastError())};
    }
    struct Closer {
      HANDLE handle;
      ~Closer() { ClosePrinter(handle); }
    } closePrinter{printer};

    std::wstring docName = L"Orvanta Receipt";
    std::wstring dataType = L"RAW";
    DOC_INFO_1W doc{};
    doc.pDocName = docName.data();
    doc.pOutputFile = nullptr;
    doc.pDatatype = dataType.data();
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
      return {false, failure("StartDocPrinter", GetLastError())};
    }
    struct DocEnder {
      HANDLE handle;
      ~DocEnder() { EndDocPrinter(handle); }
    } endDoc{printer};

    if (!StartPagePrinter(printer)) return {false, failure("StartPagePrinter", GetLastError())};
    struct PageEnder {
      HANDLE handle;
      ~PageEnder() { EndPagePrinter(handle); }
    } endPage{printer};

    QByteArray buffer = bytes;
    DWORD count = 0;
    if (!WritePrinter(printer, buffer.data(), static_cast<DWORD>(buffer.size()), &count)) {
      return {false, failure("WritePrinter", GetLastError())};
    }
    return {true, written(count)};
  }
};

#else

// The CUPS counterpart of the winspool sequence: look the queue up, create a job, send the whole
// job as one raw document. A job that could not be completed is cancelled so that no half job
// stays queued. The error codes are CUPS's IPP status values.
unsigned long code(ipp_status_t status) {
  return static_cast<unsigned long>(status);
}

class CupsSpooler final : public RawSpooler {
 public:
  PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) override {
    const QByteArray queue = queueName.toUtf8();
    // An empty name would make CUPS pick its default queue.
    cups_dest_t* dest =
        queue.isEmpty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (dest == nullptr) return {false, failure("OpenPrinter", code(cupsLastError()))};
    cupsFreeDests(1, dest);

    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), "Orvanta Receipt", 0, nullptr);
    if (job == 0) return {false, failure("StartDocPrinter", code(cupsLastError()))};

    PrintOutcome outcome;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, "Orvanta Receipt",
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      outcome = {false, failure("StartPagePrinter", code(cupsLastError()))};
    } else if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(),
                                    static_cast<size_t>(bytes.size())) != HTTP_STATUS_CONTINUE) {
      outcome = {false, failure("WritePrinter", code(cupsLastError()))};
      cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
    } else if (const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
               status > IPP_STATUS_OK_CONFLICTING) {
      // The scheduler only confirms the data once the document is finished.
      outcome = {false, failure("WritePrinter", code(status))};
    } else {
      return {true, written(bytes.size())};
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
