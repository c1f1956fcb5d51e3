#pragma once

#include <algorithm>
#include <vector>

#include "screens/common/timer_source.h"

// Timers that fire only when the test moves time on, in due order (ties in start order).
class FakeTimers : public TimerSource {
 public:
  std::unique_ptr<Handle> start(std::chrono::milliseconds interval, bool repeat,
                                std::function<void()> fire) override {
    const int id = nextId_++;
    timers_.push_back({id, now_ + interval, interval, repeat, std::move(fire)});
    return std::make_unique<FakeHandle>(this, id);
  }

  void advance(std::chrono::milliseconds by) {
    const auto end = now_ + by;
    for (;;) {
      auto due = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
        return a.due < b.due || (a.due == b.due && a.id < b.id);
      });
      if (due == timers_.end() || due->due > end) break;
      now_ = due->due;
      auto fire = due->fire;
      if (due->repeat) {
        due->due += due->interval;
      } else {
        timers_.erase(due);
      }
      fire();
    }
    now_ = end;
  }

  std::size_t active() const { return timers_.size(); }

 private:
  struct Timer {
    int id;
    std::chrono::milliseconds due;
    std::chrono::milliseconds interval;
    bool repeat;
    std::function<void()> fire;
  };
  class FakeHandle : public Handle {
   public:
    FakeHandle(FakeTimers* owner, int id) : owner_(owner), id_(id) {}
    ~FakeHandle() override {
      std::erase_if(owner_->timers_, [&](const Timer& timer) { return timer.id == id_; });
    }

   private:
    FakeTimers* owner_;
    int id_;
  };

  std::vector<Timer> timers_;
  std::chrono::milliseconds now_{0};
  int nextId_ = 0;
};
