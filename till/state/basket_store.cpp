#include "state/basket_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using Json = nlohmann::json;

BasketStore::BasketStore(QString path) : path_(std::move(path)) {}

std::optional<BasketStore::Saved> BasketStore::saved() const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  Json basket = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!basket.is_object()) return std::nullopt;
  const auto at = basket.find("savedAt");
  QDateTime savedAt;
  if (at != basket.end() && at->is_string())
    savedAt = QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODate);
  if (at != basket.end()) basket.erase(at);
  return Saved{std::move(basket), savedAt};
}

bool BasketStore::keep(const Json& basket) {
  if (kept_ == basket) return true;
  Json stored = basket;
  stored["savedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Written beside the file and renamed over it: a crash mid-write leaves the last whole basket.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const std::string bytes = stored.dump();
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit())
    return false;
  kept_ = basket;
  cleared_ = false;
  return true;
}

void BasketStore::clear() {
  if (cleared_) return;
  QFile::remove(path_);
  kept_.reset();
  cleared_ = true;
}
