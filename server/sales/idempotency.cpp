#include "idempotency.h"

#include <orvanta_server/kept_statement.h>

#include <sodium.h>

namespace orvanta::server::sales {

namespace {

// Fixed texts only: never built from the request.
const char* lookupOf(KeyedRecord record) {
  if (record == KeyedRecord::Return) {
    return "SELECT idempotency_request, idempotency_answer FROM sale_returns "
           "WHERE idempotency_key = ?";
  }
  return "SELECT idempotency_request, idempotency_answer FROM sales WHERE idempotency_key = ?";
}

const char* keepingOf(KeyedRecord record) {
  if (record == KeyedRecord::Return) {
    return "UPDATE sale_returns SET idempotency_answer = ? WHERE id = ?";
  }
  return "UPDATE sales SET idempotency_answer = ? WHERE id = ?";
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

std::optional<std::string> answerOfKey(soci::session& sql, KeyedRecord record,
                                       const std::string& key, const std::string& digest,
                                       const std::string& conflictMessage) {
  KeptStatement q(sql, lookupOf(record));
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  const std::optional<std::string> storedDigest = q.optText(0);
  const std::optional<std::string> answer = q.optText(1);
  if (!storedDigest || *storedDigest != digest || !answer) throw conflict(conflictMessage);
  return answer;
}

void keepAnswer(soci::session& sql, KeyedRecord record, const std::string& id,
                const std::string& answer) {
  KeptStatement(sql, keepingOf(record)).bind(1, answer).bind(2, id).run();
}

}  // namespace orvanta::server::sales
