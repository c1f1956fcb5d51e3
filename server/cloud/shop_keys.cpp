/*
 * Makes the keys that shops sync with and recognises them again. Adding a shop draws random bytes,
 * stores their hash with the shop and hands the bytes out once as text; checking a key decodes the
 * text back to bytes, hashes them the same way and looks the hash up. Both paths must hash the raw
 * bytes, not the text, or no key would match.
 */
#include "shop_keys.h"

#include <orvanta_server/ids.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/time_text.h>

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace orvanta::server::cloud {

namespace {

constexpr std::size_t kKeyBytes = 32;
// Compared with std::string::size, so it counts bytes; a letter outside ASCII takes more than one
// in UTF-8.
constexpr std::size_t kMaxNameLength = 120;
constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// A key is random and as long as the hash, so a plain (unkeyed) BLAKE2b of it is enough: a
// slow password hash would only slow every sync down.
std::string keyHash(const unsigned char* key, std::size_t length) {
  std::array<unsigned char, crypto_generichash_BYTES> hash{};
  crypto_generichash(hash.data(), hash.size(), key, length, nullptr, 0);
  // Two hex digits for each byte of the hash, plus the terminating zero that sodium_bin2hex
  // writes.
  std::array<char, crypto_generichash_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
  return hex.data();
}

}  // namespace

PairedShop addShop(soci::session& sql, const std::string& name, std::int64_t nowMs) {
  const std::string shopName = trim(name);
  if (shopName.empty()) throw std::invalid_argument("The shop needs a name.");
  if (shopName.size() > kMaxNameLength) {
    throw std::invalid_argument("The shop's name can be at most " + std::to_string(kMaxNameLength) +
                                " characters.");
  }
  std::array<unsigned char, kKeyBytes> key{};
  randombytes_buf(key.data(), key.size());
  std::array<char, sodium_base64_ENCODED_LEN(kKeyBytes, kBase64)> text{};
  sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), kBase64);
  const std::string hash = keyHash(key.data(), key.size());
  // The raw key is wiped as soon as it has been hashed and encoded, and the encoded buffer once
  // its text is copied into the result, so that only the returned string still holds it.
  sodium_memzero(key.data(), key.size());

  PairedShop shop{newId(), text.data()};
  sodium_memzero(text.data(), text.size());
  const std::string createdAt = isoLocal(nowMs);
  const long long createdMs = nowMs;
  sql << "INSERT INTO cloud_shops (id, name, key_hash, created_at, created_ms) "
         "VALUES (:id, :name, :hash, :at, :ms)",
      soci::use(shop.id), soci::use(shopName), soci::use(hash), soci::use(createdAt),
      soci::use(createdMs);
  return shop;
}

std::optional<std::string> shopForKey(soci::session& sql, const std::string& syncKey) {
  std::array<unsigned char, kKeyBytes> key{};
  std::size_t length = 0;
  const char* end = nullptr;
  // Decoding alone isn't enough: when given an end pointer it can succeed and stop early at a
  // foreign character. The end check refuses such leftovers and the length check refuses shorter
  // keys. A full key of 32 bytes is 43 characters long.
  if (sodium_base642bin(key.data(), key.size(), syncKey.data(), syncKey.size(), nullptr, &length,
                        &end, kBase64) != 0 ||
      end != syncKey.data() + syncKey.size() || length != kKeyBytes) {
    return std::nullopt;
  }
  const std::string hash = keyHash(key.data(), key.size());
  std::string id;
  std::string stored;
  sql << "SELECT id, key_hash FROM cloud_shops WHERE key_hash = :hash", soci::use(hash),
      soci::into(id), soci::into(stored);
  // sodium_memcmp compares a fixed number of bytes in constant time, so the sizes must be found
  // equal first.
  if (!sql.got_data() || stored.size() != hash.size() ||
      sodium_memcmp(stored.data(), hash.data(), hash.size()) != 0) {
    return std::nullopt;
  }
  return id;
}

}  // namespace orvanta::server::cloud
