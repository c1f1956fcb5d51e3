#include "sync_batch.h"

#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

namespace orvanta::server::cloud {

namespace {

constexpr std::size_t kMaxTableName = 63;
constexpr std::size_t kMaxRowId = 500;

bool isTableName(const std::string& name) {
  if (name.empty() || name.size() > kMaxTableName) return false;
  if (!(std::islower(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c)) || c == '_';
  });
}

Change readChange(const nlohmann::json& entry, std::size_t index) {
  const std::string where = "Change " + std::to_string(index + 1);
  if (!entry.is_object()) throw badRequest(where + " must be an object.");
  Change change;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string() || !looksLikeId(id->get<std::string>())) {
    throw badRequest(where + " needs an id (a UUID).");
  }
  change.id = id->get<std::string>();
  const auto seq = entry.find("seq");
  if (seq == entry.end() || !seq->is_number_integer() || seq->get<long long>() < 1 ||
      (seq->is_number_unsigned() &&
       seq->get<unsigned long long>() > 9'000'000'000'000'000'000ULL)) {
    throw badRequest(where + " needs a seq (a whole number from 1).");
  }
  change.seq = seq->get<long long>();
  const auto table = entry.find("table");
  if (table == entry.end() || !table->is_string() || !isTableName(table->get<std::string>())) {
    throw badRequest(where + " needs the name of a table.");
  }
  change.table = table->get<std::string>();
  const auto rowId = entry.find("rowId");
  if (rowId == entry.end() || !rowId->is_string() || rowId->get<std::string>().empty() ||
      rowId->get<std::string>().size() > kMaxRowId) {
    throw badRequest(where + " needs a rowId (text of at most " + std::to_string(kMaxRowId) +
                     " characters).");
  }
  change.rowId = rowId->get<std::string>();
  const auto op = entry.find("op");
  if (op == entry.end() || !op->is_string() || (*op != "UPSERT" && *op != "DELETE")) {
    throw badRequest(where + ": op must be UPSERT or DELETE.");
  }
  change.removed = *op == "DELETE";
  if (change.removed) return change;
  const auto row = entry.find("row");
  if (row == entry.end() || !row->is_object()) {
    throw badRequest(where + ": an UPSERT needs the row as an object.");
  }
  change.rowData = row->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  change.replica = replicaTableFor(change.table);
  if (change.replica != nullptr) {
    change.columns = readColumns(*change.replica, *row, where + " (" + change.table + ")");
  }
  return change;
}

}  // namespace

std::vector<Change> readBatch(const nlohmann::json& body) {
  const auto list = body.find("changes");
  if (list == body.end() || !list->is_array()) {
    throw badRequest("The batch must carry its changes as a list.");
  }
  if (list->size() > kMaxBatchChanges) {
    throw badRequest("A batch holds at most " + std::to_string(kMaxBatchChanges) + " changes.");
  }
  std::vector<Change> changes;
  changes.reserve(list->size());
  std::set<std::string> ids;
  std::set<long long> seqs;
  for (std::size_t i = 0; i < list->size(); ++i) {
    changes.push_back(readChange((*list)[i], i));
    if (!ids.insert(changes.back().id).second) {
      throw badRequest("Change " + std::to_string(i + 1) + " repeats an id of the batch.");
    }
    if (!seqs.insert(changes.back().seq).second) {
      throw badRequest("Change " + std::to_string(i + 1) + " repeats a seq of the batch.");
    }
  }
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.seq < b.seq; });
  return changes;
}

BatchResult applyBatch(soci::session& sql, const std::string& shopId,
                       const std::vector<Change>& changes, std::int64_t nowMs) {
  BatchResult result;
  long long held = 0;
  sql << "SELECT last_seq FROM cloud_shops WHERE id = :id", soci::use(shopId), soci::into(held);

  // Two statements run for every change: prepared once for the batch.
  std::string changeId;
  long long seq = 0;
  const long long appliedMs = nowMs;
  soci::statement record =
      (sql.prepare << "INSERT INTO cloud_applied_changes (shop_id, change_id, seq, applied_ms) "
                      "VALUES (:shop, :id, :seq, :ms) ON CONFLICT (shop_id, change_id) DO NOTHING",
       soci::use(shopId), soci::use(changeId), soci::use(seq), soci::use(appliedMs));
  std::string table;
  std::string rowId;
  int deleted = 0;
  std::string rowData;
  soci::indicator rowIndicator = soci::i_ok;
  // A row is replaced only by a change newer than the one that wrote it; a removed row keeps
  // its seq so that an older change can't bring it back.
  soci::statement write =
      (sql.prepare
           << "INSERT INTO cloud_rows (shop_id, table_name, row_id, seq, deleted, row_data) "
              "VALUES (:shop, :t, :r, :seq, :d, :data) "
              "ON CONFLICT (shop_id, table_name, row_id) DO UPDATE SET seq = excluded.seq, "
              "deleted = excluded.deleted, row_data = excluded.row_data "
              "WHERE cloud_rows.seq < excluded.seq",
       soci::use(shopId), soci::use(table), soci::use(rowId), soci::use(seq), soci::use(deleted),
       soci::use(rowData, rowIndicator));

  std::map<const ReplicaTable*, std::unique_ptr<ColumnWriter>> writers;
  const auto writer = [&](const ReplicaTable& replica) -> ColumnWriter& {
    auto& slot = writers[&replica];
    if (!slot) slot = std::make_unique<ColumnWriter>(sql, replica, shopId);
    return *slot;
  };

  for (const Change& change : changes) {
    result.applied.push_back(change.id);
    held = std::max(held, change.seq);
    changeId = change.id;
    seq = change.seq;
    record.execute(true);
    if (record.get_affected_rows() == 0) continue;  // already applied
    table = change.table;
    rowId = change.rowId;
    deleted = change.removed ? 1 : 0;
    rowData = change.rowData;
    rowIndicator = change.removed ? soci::i_null : soci::i_ok;
    write.execute(true);
    if (write.get_affected_rows() == 0) continue;  // the cloud holds a newer version
    if (change.removed) {
      if (const ReplicaTable* replica = replicaTableFor(change.table)) {
        writer(*replica).remove(change.rowId);
      }
    } else if (change.replica != nullptr) {
      writer(*change.replica).store(change.rowId, change.columns);
    }
  }
  result.lastSeq = held;
  const std::string syncedAt = isoLocal(nowMs);
  sql << "UPDATE cloud_shops SET last_seq = :seq, last_synced_at = :at, last_synced_ms = :ms "
         "WHERE id = :id",
      soci::use(held), soci::use(syncedAt), soci::use(appliedMs), soci::use(shopId);
  return result;
}

}  // namespace orvanta::server::cloud
