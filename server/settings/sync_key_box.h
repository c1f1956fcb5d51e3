#pragma once

#include <orvanta_server/db.h>

#include <optional>
#include <string>

namespace orvanta::server {

// The shop's cloud sync key is a secret: the database keeps it sealed (libsodium secretbox) with a
// key that lives outside the database, in a file readable by the server's user only. The file is
// ORVANTA_SYNC_KEY_FILE when set, else the SQLite file's path + ".sync-key"; it is made on first
// use. On PostgreSQL ORVANTA_SYNC_KEY_FILE must be set. A copy of the database alone (a backup, a
// stolen disk image of the database) does not reveal the key.
class SyncKeyBox {
 public:
  explicit SyncKeyBox(const Database& db);

  // Base64 of nonce + ciphertext. Throws HttpError when the box's key file cannot be made or read.
  std::string seal(const std::string& syncKey) const;
  // The key, or none when the sealed text was not made with this install's key file (a database
  // restored on another machine, a lost key file).
  std::optional<std::string> open(const std::string& sealed) const;

 private:
  std::string path_;
};

}  // namespace orvanta::server
