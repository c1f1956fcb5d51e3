#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "models/product_list.h"

namespace orvanta {

// An answer's bytes handed from the thread receiving them to a worker reading them. The
// receiver stops taking bytes while a few MiB wait unread (wantsMore() is false), and is asked
// to resume once the reader has caught up, so at most that much of the answer is held here.
class ByteStream : public ChunkSource {
 public:
  explicit ByteStream(qsizetype highWaterBytes = 8 * 1024 * 1024);

  // Receiver's side. Whether to take more now; when not, `resume` is called later.
  bool wantsMore();
  void push(QByteArray chunk);
  // No more bytes come: the reader sees the end of the answer.
  void finish();
  // Called from the reader's thread (under the stream's lock) when the reader has caught up
  // after wantsMore() said no. Set it empty before whatever it reaches goes away.
  void setResume(std::function<void()> resume);

  // Reader's side.
  bool next(QByteArray& chunk) override;

 private:
  const qsizetype highWater_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<QByteArray> chunks_;
  qsizetype queued_ = 0;
  bool finished_ = false;
  bool paused_ = false;
  std::function<void()> resume_;
};

}  // namespace orvanta
