#pragma once

// The Windows print spooler's raw-document sequence, on its own so that it builds with nothing but
// the Windows API and the C++ standard library (and so can be cross-compiled and run under Wine
// without the rest of the till).

#include <string>
#include <string_view>

namespace orvanta {

// What the spooler made of one job: whether it took the data, and what happened
// ("ok (412 bytes)", "OpenPrinter failed (error 1801)", "exception: ...").
struct WinspoolResult {
  bool ok = false;
  std::string text;
};

// Sends `bytes` to the queue `queueName` as one raw document "Orvanta Receipt" of data type "RAW",
// in a single WritePrinter call. Every handle taken is released on every path, and an error code is
// read straight after the call that failed, before any closing call can overwrite it. Never throws.
WinspoolResult writeRawToWinspool(const std::wstring& queueName, std::string_view bytes) noexcept;

}  // namespace orvanta
