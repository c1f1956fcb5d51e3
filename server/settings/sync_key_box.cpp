#include "sync_key_box.h"

#include <orvanta_server/errors.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace orvanta::server {

namespace {

namespace fs = std::filesystem;

using BoxKey = std::vector<unsigned char>;

HttpError keyFileError(const std::string& what) {
  return HttpError(500, "The sync key can't be kept: " + what);
}

BoxKey readKey(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  BoxKey key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw keyFileError("the key file " + path + " can't be read.");
  if (key.size() != crypto_secretbox_KEYBYTES) {
    throw keyFileError("the key file " + path + " is not a key of this server.");
  }
  return key;
}

// Made owner-only before the key is written, so it is never readable by others.
BoxKey loadOrCreateKey(const std::string& path) {
  std::error_code error;
  if (fs::exists(path, error)) return readKey(path);
  BoxKey key(crypto_secretbox_KEYBYTES);
  randombytes_buf(key.data(), key.size());
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw keyFileError("the key file " + path + " can't be made.");
  }
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, error);
  if (error) throw keyFileError("the key file " + path + " can't be made private.");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
    out.flush();
    if (!out) throw keyFileError("the key file " + path + " can't be written.");
  }
  fs::rename(temporary, path, error);
  if (error) throw keyFileError("the key file " + path + " can't be put in place.");
  return key;
}

}  // namespace

SyncKeyBox::SyncKeyBox(const Database& db) {
  const char* configured = std::getenv("ORVANTA_SYNC_KEY_FILE");
  if (configured != nullptr && *configured != '\0') {
    path_ = configured;
  } else if (!db.path().empty()) {
    path_ = db.path() + ".sync-key";
  }
}

std::string SyncKeyBox::seal(const std::string& syncKey) const {
  if (path_.empty()) {
    throw keyFileError("set ORVANTA_SYNC_KEY_FILE to a file the server may keep its key in.");
  }
  const BoxKey key = loadOrCreateKey(path_);
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 syncKey.size());
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(syncKey.data()), syncKey.size(),
                        box.data(), key.data());
  std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> SyncKeyBox::open(const std::string& sealed) const {
  std::error_code error;
  if (path_.empty() || !fs::exists(path_, error)) return std::nullopt;
  BoxKey key;
  try {
    key = readKey(path_);
  } catch (const HttpError&) {
    return std::nullopt;
  }
  std::vector<unsigned char> box(sealed.size());
  std::size_t length = 0;
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
          length - crypto_secretbox_NONCEBYTES, box.data(), key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace orvanta::server
