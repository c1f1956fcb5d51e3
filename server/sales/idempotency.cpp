#include "idempotency.h"

#include <sodium.h>

namespace orvanta::server::sales {

namespace {

// Fixed table names only: never built from the request.
const char* tableOf(KeyedRecord record) {
  switch (record) {
    case KeyedRecord::Sale:
      return "sales";
    case KeyedRecord::Return:
      return "sale_returns";
  }
  return "sales";
}

}  // namespace

std::optional<std::string> idempotencyKeyOf(const Call& call) {
  std::string key = call.request().get_header_value("Idempotency-Key");
  if (key.empty()) return std::nullopt;
  return key;
}

std::string requestDigest(const std::string& text) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  char hex[crypto_generichash_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

std::optional<nlohmann::json> answerOfKey(soci::session& sql, KeyedRecord record,
                                          const std::string& key, const std::string& digest,
                                          const std::string& conflictMessage) {
  std::string storedDigest;
  std::string answer;
  soci::indicator digestInd = soci::i_ok;
  soci::indicator answerInd = soci::i_ok;
  sql << "SELECT idempotency_request, idempotency_answer FROM " << tableOf(record)
      << " WHERE idempotency_key = :k",
      soci::use(key), soci::into(storedDigest, digestInd), soci::into(answer, answerInd);
  if (!sql.got_data()) return std::nullopt;
  if (digestInd != soci::i_ok || storedDigest != digest || answerInd != soci::i_ok) {
    throw conflict(conflictMessage);
  }
  return nlohmann::json::parse(answer);
}

void keepAnswer(soci::session& sql, KeyedRecord record, const std::string& id,
                const std::string& key, const std::string& digest, const nlohmann::json& answer) {
  const std::string text = answer.dump();
  sql << "UPDATE " << tableOf(record)
      << " SET idempotency_key = :k, idempotency_request = :d, idempotency_answer = :a "
         "WHERE id = :id",
      soci::use(key), soci::use(digest), soci::use(text), soci::use(id);
}

}  // namespace orvanta::server::sales
