#include "models/scan_burst_detector.h"

#include <Qt>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvanta {

qint64 ScanBurstDetector::steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ScanBurstDetector::ScanBurstDetector(Clock clock) : clock_(std::move(clock)) {}

ScanBurstDetector::Verdict ScanBurstDetector::keyPressed(int key, const QString& text) {
  const qint64 now = clock_();
  const bool pause = !lastKeyMicros_ || now - *lastKeyMicros_ > kWindowMicros;
  lastKeyMicros_ = now;

  Verdict verdict;
  if (key != Qt::Key_Return && key != Qt::Key_Enter) {
    // Control keys (Backspace, Tab, Escape) carry control characters, not barcode characters.
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                          [](QChar c) { return c.isPrint(); });
    if (printable) {
      if (pause) buffer_.clear();
      verdict.burstBegins = buffer_.isEmpty();
      buffer_ += text;
    }
    return verdict;
  }

  const QString taken = std::exchange(buffer_, QString());
  if (taken.size() >= kMinScanLength) verdict.scan = taken;
  return verdict;
}

}  // namespace orvanta
