#pragma once

#include <orvanta_server/db.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta::server {

// The changes waiting for the cloud, queued by the database's triggers (see the sync_outbox
// migration): each names a table and a row key; the row is read as it stands when pushed.

// One request's worth of pending changes, in seq order, as the JSON body of a push.
struct OutboxBatch {
  std::vector<std::string> ids;
  std::string body;  // {"changes": [...]}
};

// The highest seq queued so far (0 when none): a push sends what was queued up to it.
std::int64_t lastQueuedSeq(soci::session& sql);

// Up to maxChanges pending entries with seq <= upTo, stopping before the body would pass
// maxBodyBytes (one entry always goes, however large). Read in one transaction so that rows and
// entries agree.
OutboxBatch nextBatch(soci::session& sql, std::int64_t upTo, std::size_t maxChanges,
                      std::size_t maxBodyBytes);

// Marks the entries sent; answers how many were pending.
std::size_t markSent(soci::session& sql, const std::vector<std::string>& ids, std::int64_t sentMs);

// Whether any entry with seq <= upTo is still pending.
bool anyPending(soci::session& sql, std::int64_t upTo);

// Forgets entries sent before the time.
void forgetSentBefore(soci::session& sql, std::int64_t sentMs);

}  // namespace orvanta::server
