#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

// The till's few text preferences in one INI file. The file holds the session token, so it is
// kept readable by the owner only, before and after every write.
class PreferenceStore {
 public:
  // The file under the per-user configuration folder used when no path is given.
  static QString defaultPath();

  explicit PreferenceStore(QString path);

  const QString& path() const { return path_; }
  // The stored text, or none when the key is absent or empty.
  std::optional<QString> text(const QString& key) const;
  void setText(const QString& key, const QString& value);
  void remove(const QString& key);

 private:
  void persist();
  void restrictToOwner() const;

  QString path_;
  std::unique_ptr<QSettings> settings_;
};
