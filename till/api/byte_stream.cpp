/*
 * Passes chunks from a receiving thread to a reading one under a single mutex; a refusal by
 * wantsMore() sets paused_, and next() clears it once the backlog falls below half the limit.
 */
#include "api/byte_stream.h"

namespace orvanta {

ByteStream::ByteStream(qsizetype highWaterBytes) : highWater_(highWaterBytes) {}

bool ByteStream::wantsMore() {
  std::lock_guard lock(mutex_);
  if (queued_ < highWater_) return true;
  paused_ = true;
  return false;
}

void ByteStream::push(QByteArray chunk) {
  if (chunk.isEmpty()) return;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    queued_ += chunk.size();
    chunks_.push_back(std::move(chunk));
  }
  arrived_.notify_one();
}

void ByteStream::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  arrived_.notify_one();
}

void ByteStream::setResume(std::function<void()> resume) {
  std::lock_guard lock(mutex_);
  resume_ = std::move(resume);
}

bool ByteStream::next(QByteArray& chunk) {
  // The last piece is freed before the lock is taken, so the receiver never waits on it.
  chunk = QByteArray();
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !chunks_.empty() || finished_; });
  // Empty here means finished: chunks queued before finish() are still handed out first.
  if (chunks_.empty()) {
    chunk.clear();
    return false;
  }
  chunk = std::move(chunks_.front());
  chunks_.pop_front();
  queued_ -= chunk.size();
  if (paused_ && queued_ < highWater_ / 2) {
    paused_ = false;
    // Runs under the lock, so setResume({}) waits out a running call; calling back into the stream
    // here would deadlock.
    if (resume_) resume_();
  }
  return true;
}

}  // namespace orvanta
