#pragma once

// The basket being rung up, kept on disk as it changes so that a till that ended without a sale
// (a crash, a power cut, the window closed) can offer it back when it starts again. One small
// JSON file, replaced whole on every change so that it is never half written, readable by its
// owner only. What the basket holds is the sell screen's business; the store adds the time it
// last changed ("savedAt") and never holds a session token.

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class BasketStore {
 public:
  struct Saved {
    nlohmann::json basket;  // as kept, without "savedAt"
    QDateTime savedAt;
  };

  explicit BasketStore(QString path);

  const QString& path() const { return path_; }
  // The kept basket; none when there is none or the file is not one (a file that cannot be read
  // is left where it is).
  std::optional<Saved> saved() const;
  // Keeps `basket`, a JSON object, unless it is what was kept last; the time is that of the
  // change. False when the file could not be written.
  bool keep(const nlohmann::json& basket);
  void clear();

 private:
  QString path_;
  std::optional<nlohmann::json> kept_;  // what this store last wrote
  bool cleared_ = false;                // no file since this store removed it
};
