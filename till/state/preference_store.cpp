#include "state/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString PreferenceStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
         QStringLiteral("/preferences.ini");
}

PreferenceStore::PreferenceStore(QString path) : path_(std::move(path)) {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Create the file owner-only up front: later saves replace it with a copy that keeps these
  // permissions, so the token is never readable by others, not even briefly.
  if (!QFileInfo::exists(path_)) {
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly)) file.close();
  }
  restrictToOwner();
  settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

std::optional<QString> PreferenceStore::text(const QString& key) const {
  const QString value = settings_->value(key).toString();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

void PreferenceStore::setText(const QString& key, const QString& value) {
  settings_->setValue(key, value);
  persist();
}

void PreferenceStore::remove(const QString& key) {
  settings_->remove(key);
  persist();
}

void PreferenceStore::persist() {
  settings_->sync();
  restrictToOwner();
}

void PreferenceStore::restrictToOwner() const {
  QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
