#include "state/basket_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

using Json = nlohmann::json;

BasketStore::BasketStore(QString path) : path_(std::move(path)) {
  writer_.setMaxThreadCount(1);
}

BasketStore::~BasketStore() {
  writer_.waitForDone();
}

std::optional<BasketStore::Saved> BasketStore::saved() {
  writer_.waitForDone();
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

void BasketStore::keep(const Json& basket) {
  if (kept_ == basket) return;
  kept_ = basket;
  cleared_ = false;
  Json stored = basket;
  stored["savedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  _handOver({stored.dump()});
}

void BasketStore::clear() {
  if (cleared_) return;
  kept_.reset();
  cleared_ = true;
  _handOver({std::nullopt});
}

void BasketStore::_handOver(Write write) {
  {
    const std::lock_guard lock(mutex_);
    next_ = std::move(write);
  }
  writer_.start([this] { _write(); });
}

void BasketStore::_write() {
  std::optional<Write> write;
  {
    const std::lock_guard lock(mutex_);
    write = std::exchange(next_, std::nullopt);
  }
  if (!write) return;  // a newer basket was written already
  if (!write->bytes) {
    QFile::remove(path_);
    return;
  }
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Written beside the file and renamed over it: a crash mid-write leaves the last whole basket.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const std::string& bytes = *write->bytes;
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
      static_cast<qint64>(bytes.size()))
    file.commit();
}
