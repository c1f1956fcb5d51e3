#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <mutex>

#include "services/raw_spooler.h"

namespace test_support {

// A print queue that keeps every job (queue name and bytes) instead of printing it, and accepts
// each one.
class RecordingSpooler : public orvanta::RawSpooler {
 public:
  orvanta::PrintOutcome writeRaw(const QString& queue, const QByteArray& bytes) override {
    std::lock_guard lock(mutex_);
    jobs_.append({queue, bytes});
    return {true, QStringLiteral("ok (%1 bytes)").arg(bytes.size())};
  }
  QList<QPair<QString, QByteArray>> jobs() {
    std::lock_guard lock(mutex_);
    return jobs_;
  }

 private:
  std::mutex mutex_;
  QList<QPair<QString, QByteArray>> jobs_;
};

}  // namespace test_support
