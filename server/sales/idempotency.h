#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include <orvanta_server/routes.h>

namespace orvanta::server::sales {

// A record that a till may send twice (its answer lost on the way back). The till sends a key made
// once per attempt in the "Idempotency-Key" header; the table keeps the key, a digest of what was
// asked and the answer given, so a repeat answers the same and stores nothing new.
enum class KeyedRecord { Sale, Return };

// The request's key, none when the header is missing or empty.
std::optional<std::string> idempotencyKeyOf(const Call& call);

// A digest of the request a key was first used with, from `text` built out of the values as read.
std::string requestDigest(const std::string& text);

// The answer first given under `key`, as the JSON text it was sent as; none when nothing has that
// key yet. The same key with another digest is refused with `conflictMessage`.
std::optional<std::string> answerOfKey(soci::session& sql, KeyedRecord record,
                                       const std::string& key, const std::string& digest,
                                       const std::string& conflictMessage);

// Keeps `answer` (its jsonText) for repeats on the record `id`, which its insert stored with its
// key and digest.
void keepAnswer(soci::session& sql, KeyedRecord record, const std::string& id,
                const std::string& answer);

}  // namespace orvanta::server::sales
