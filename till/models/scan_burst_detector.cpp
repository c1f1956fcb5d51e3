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

bool ScanBurstDetector::isModifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
      return true;
    default:
      return false;
  }
}

ScanBurstDetector::Verdict ScanBurstDetector::keyPressed(int key, const QString& text,
                                                         const void* target) {
  Verdict verdict;
  if (isModifier(key)) return verdict;
  const qint64 now = clock_();
  const bool pause = !lastKeyMicros_ || now - *lastKeyMicros_ > kWindowMicros;
  lastKeyMicros_ = now;

  if (key != Qt::Key_Return && key != Qt::Key_Enter) {
    // Control keys (Backspace, Tab, Escape) carry control characters, not barcode characters.
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                          [](QChar c) { return c.isPrint(); });
    if (printable) {
      // A burst is what went into one place: characters that went elsewhere are not part of it,
      // and a scan never gives back a place it did not type into.
      if (pause || target != burstTarget_) buffer_.clear();
      verdict.burstBegins = buffer_.isEmpty();
      burstTarget_ = target;
      buffer_ += text;
    }
    return verdict;
  }

  const QString taken = std::exchange(buffer_, QString());
  if (taken.size() >= kMinScanLength && target == burstTarget_) verdict.scan = taken;
  return verdict;
}

}  // namespace orvanta
