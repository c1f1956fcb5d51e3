#pragma once

// The basket being rung up, kept on disk as it changes so that a till that ended without a sale
// (a crash, a power cut, the window closed) can offer it back when it starts again. One small
// JSON file, replaced whole on every change so that it is never half written, readable by its
// owner only. What the basket holds is the sell screen's business; the store adds the time it
// last changed ("savedAt") and never holds a session token.
//
// Files are written on a thread of the store's own, newest basket first and the ones it
// replaced skipped: a slow disk never holds up a scan. The interface thread only serialises.

#include <QDateTime>
#include <QString>
#include <QThreadPool>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class BasketStore {
 public:
  struct Saved {
    nlohmann::json basket;  // as kept, without "savedAt"
    QDateTime savedAt;
  };

  explicit BasketStore(QString path);
  // Waits for the file to be written.
  ~BasketStore();
  BasketStore(const BasketStore&) = delete;
  BasketStore& operator=(const BasketStore&) = delete;

  const QString& path() const { return path_; }
  // The kept basket, once what was handed over is written; none when there is none or the file
  // is not one (a file that cannot be read is left where it is).
  std::optional<Saved> saved();
  // Keeps `basket`, a JSON object, unless it is what was kept last; the time is that of the
  // change. A file that cannot be written keeps the basket before.
  void keep(const nlohmann::json& basket);
  void clear();

 private:
  // What the writer does next: the bytes of the newest basket, or none to remove the file.
  struct Write {
    std::optional<std::string> bytes;
  };
  void _handOver(Write write);
  void _write();

  QString path_;
  std::optional<nlohmann::json> kept_;  // what was last handed over to be written
  bool cleared_ = false;                // the removal of the file was the last thing handed over
  std::mutex mutex_;
  std::optional<Write> next_;  // guarded by mutex_
  QThreadPool writer_;         // one thread, so the files land in order
};
