#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace orvanta {

// Tells a barcode scanner from a person at the keyboard. A scanner types like a keyboard, but
// its keys come closer together than anyone types and end with Enter: printable keys less than
// kWindowMicros apart, all typed into the same place, make one burst, and Enter after a burst of
// more than three characters makes it a scan. A longer pause, or a key typed somewhere else,
// starts the burst over. Keys without printable text (Tab, Backspace) leave the burst as it is
// but still count as a key for the timing. Modifier keys (Shift, Control, Alt, Caps Lock and the
// like) do not count at all: a person's Shift comes a moment before the capital it makes, just as
// close as a scanner's keys.
class ScanBurstDetector {
 public:
  using Clock = std::function<qint64()>;  // microseconds, any origin

  static constexpr qint64 kWindowMicros = 60000;
  static constexpr qsizetype kMinScanLength = 4;

  // The steady clock, in microseconds.
  static qint64 steadyMicros();

  explicit ScanBurstDetector(Clock clock = steadyMicros);

  struct Verdict {
    // This key began a burst: the caller notes where its characters are going, so that it can
    // put that place back as it was should the burst turn out to be a scan.
    bool burstBegins = false;
    // Enter ended a scan with this code.
    std::optional<QString> scan;
  };

  // One key press: its Qt::Key, the text it carries and where it goes (the focused field; any
  // value that tells one place from another, or none).
  Verdict keyPressed(int key, const QString& text, const void* target = nullptr);

  static bool isModifier(int key);

 private:
  Clock clock_;
  QString buffer_;
  const void* burstTarget_ = nullptr;
  std::optional<qint64> lastKeyMicros_;
};

}  // namespace orvanta
