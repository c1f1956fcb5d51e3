#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "models/scan_burst_detector.h"

class QLineEdit;
class QWidget;

// Hears a barcode scanner anywhere in the window of a screen, whichever field has the focus.
// The scanner types like a keyboard: once its burst turns out to be a scan, the field that took
// its characters gets its text back (heard as an edit), the closing Enter goes nowhere, and
// `scanned` hands the code on. Keys while another window (a dialog) is active are not watched.
class ScanCatcher : public QObject {
  Q_OBJECT
 public:
  explicit ScanCatcher(QWidget* screen);

  // Test seam: the clock the burst timing reads, in microseconds (none: the steady clock).
  static void setKeyClock(std::function<qint64()> microsNow);

 signals:
  void scanned(const QString& code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _restoreField();

  QWidget* screen_;
  orvanta::ScanBurstDetector detector_;
  QPointer<QLineEdit> burstField_;
  QString burstText_;
  int burstCursor_ = 0;
  bool burstModified_ = false;
};
