#include "screens/common/timer_source.h"

#include <QTimer>

namespace {

class QtTimerHandle final : public TimerSource::Handle {
 public:
  QtTimerHandle(std::chrono::milliseconds interval, bool repeat, std::function<void()> fire) {
    timer_.setSingleShot(!repeat);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
    timer_.start();
  }

 private:
  QTimer timer_;
};

class QtTimerSource final : public TimerSource {
 public:
  std::unique_ptr<Handle> start(std::chrono::milliseconds interval, bool repeat,
                                std::function<void()> fire) override {
    return std::make_unique<QtTimerHandle>(interval, repeat, std::move(fire));
  }
};

}  // namespace

std::shared_ptr<TimerSource> TimerSource::system() {
  static const auto source = std::make_shared<QtTimerSource>();
  return source;
}
