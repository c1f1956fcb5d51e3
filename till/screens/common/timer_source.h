#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Where a widget gets its timers, so that countdowns can be driven by hand in tests.
class TimerSource {
 public:
  // Stops the timer when destroyed.
  class Handle {
   public:
    virtual ~Handle() = default;
  };

  virtual ~TimerSource() = default;
  // Calls `fire` once after `interval`, or every `interval` when `repeat` is set, on the thread
  // that started it, until the handle is destroyed.
  virtual std::unique_ptr<Handle> start(std::chrono::milliseconds interval, bool repeat,
                                        std::function<void()> fire) = 0;

  // Qt timers on the interface thread.
  static std::shared_ptr<TimerSource> system();
};
