#pragma once

#include "replica_columns.h"

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta::server::cloud {

inline constexpr std::size_t kMaxBatchChanges = 500;

// One change a shop sends: a row of one of its tables written (UPSERT) or removed (DELETE).
struct Change {
  std::string id;  // the shop's outbox entry, a UUID
  long long seq = 0;
  std::string table;
  std::string rowId;
  bool removed = false;
  std::string rowData;  // the row as JSON text (UPSERT)
  // The columns kept of rows of sales and their parts (UPSERT of such a table).
  const ReplicaTable* replica = nullptr;
  std::vector<ColumnValue> columns;
};

// The changes of a batch body ({"changes": [...]}) in seq order. Throws a 400 saying what is
// wrong with the first bad change; nothing of a refused batch is applied.
std::vector<Change> readBatch(const nlohmann::json& body);

struct BatchResult {
  std::vector<std::string> applied;  // every id of the batch, which the cloud now holds
  long long lastSeq = 0;             // the highest seq the cloud holds for the shop
};

// Applies the changes, in seq order, to the shop's replica; run inside one write transaction.
// A change the cloud already holds is left as it was; a change older than the row the cloud
// holds (by seq) is recorded but does not overwrite it.
BatchResult applyBatch(soci::session& sql, const std::string& shopId,
                       const std::vector<Change>& changes, std::int64_t nowMs);

}  // namespace orvanta::server::cloud
