#pragma once

// Heavy, self-contained work (reading a large answer) done on a pool thread while the calling
// coroutine waits without blocking its thread's event loop. The work gets its own copies of what
// it reads and shares nothing with the caller while it runs; it is run and destroyed on the
// worker, so the big temporaries it owns are freed there too. Its result (or the exception it
// threw) comes back to the awaiting coroutine on the caller's thread.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvanta {

// The till's own worker threads. Not Qt's global pool: Qt's raster painting splits large fills
// over that pool and waits for them, so a read of a second or more there would freeze painting.
inline QThreadPool& workerPool() {
  static QThreadPool pool;
  return pool;
}

template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> offThread(Work work) {
  using Result = std::invoke_result_t<Work&>;
  static_assert(!std::is_void_v<Result>, "off-thread work answers a value");
  struct Shared {
    std::optional<Work> work;
    std::optional<Result> result;
    std::exception_ptr error;
    QPromise<void> done;
  };
  auto shared = std::make_shared<Shared>();
  shared->work.emplace(std::move(work));
  QFuture<void> finished = shared->done.future();
  shared->done.start();
  workerPool().start([shared] {
    {
      Work job = std::move(*shared->work);
      shared->work.reset();
      try {
        shared->result.emplace(job());
      } catch (...) {
        shared->error = std::current_exception();
      }
    }
    shared->done.finish();
  });
  co_await qCoro(finished).waitForFinished();
  if (shared->error) std::rethrow_exception(shared->error);
  co_return std::move(*shared->result);
}

}  // namespace orvanta
