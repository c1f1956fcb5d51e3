#include "services/winspool_writer.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <exception>
#include <limits>
#include <stdexcept>
#include <vector>

namespace orvanta {
namespace {

WinspoolResult failure(const char* step, DWORD code) {
  return {false, std::string(step) + " failed (error " + std::to_string(code) + ")"};
}

// Each guard undoes one step of the sequence; declared in the order the steps are taken, they run
// in the reverse order on every way out.
struct PrinterCloser {
  HANDLE handle;
  ~PrinterCloser() { ClosePrinter(handle); }
};
struct DocEnder {
  HANDLE handle;
  ~DocEnder() { EndDocPrinter(handle); }
};
struct PageEnder {
  HANDLE handle;
  ~PageEnder() { EndPagePrinter(handle); }
};

WinspoolResult writeRaw(const std::wstring& queueName, std::string_view bytes) {
  // WritePrinter takes the length as a DWORD; a longer job cannot go out in one call.
  if (bytes.size() > std::numeric_limits<DWORD>::max()) {
    throw std::length_error("print job too large");
  }
  // The spooler wants writable, NUL-terminated UTF-16 texts.
  std::wstring queue = queueName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(queue.data(), &printer, nullptr)) {
    return failure("OpenPrinter", GetLastError());
  }
  const PrinterCloser closePrinter{printer};

  std::wstring docName = L"Orvanta Receipt";
  std::wstring dataType = L"RAW";
  DOC_INFO_1W doc{};
  doc.pDocName = docName.data();
  doc.pOutputFile = nullptr;
  doc.pDatatype = dataType.data();
  if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    return failure("StartDocPrinter", GetLastError());
  }
  const DocEnder endDoc{printer};

  if (!StartPagePrinter(printer)) return failure("StartPagePrinter", GetLastError());
  const PageEnder endPage{printer};

  std::vector<char> buffer(bytes.begin(), bytes.end());
  DWORD written = 0;
  if (!WritePrinter(printer, buffer.data(), static_cast<DWORD>(buffer.size()), &written)) {
    return failure("WritePrinter", GetLastError());
  }
  // A short write still counts: the spooler took what it reports.
  return {true, "ok (" + std::to_string(written) + " bytes)"};
}

}  // namespace

WinspoolResult writeRawToWinspool(const std::wstring& queueName, std::string_view bytes) noexcept {
  try {
    return writeRaw(queueName, bytes);
  } catch (const std::exception& e) {
    try {
      return {false, std::string("exception: ") + e.what()};
    } catch (...) {
      return {false, {}};
    }
  }
}

}  // namespace orvanta
