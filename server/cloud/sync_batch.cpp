#include "sync_batch.h"

#include "shop_days.h"

#include <orvanta_server/db.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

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

namespace {

// Rows written by one statement: a batch costs a handful of round trips to the database, not a
// few for every change.
constexpr std::size_t kRowsPerStatement = 100;

// Calls write(first, count) for successive slices of `size` items.
template <class F>
void inSlices(std::size_t size, F&& write) {
  for (std::size_t first = 0; first < size; first += kRowsPerStatement) {
    write(first, std::min(kRowsPerStatement, size - first));
  }
}

// "(:p0, :p1, ...), (...)" for `rows` rows of `columns` placeholders, each named apart (SQLite
// takes a repeated name for the same parameter); bound by position.
std::string placeholders(std::size_t rows, std::size_t columns) {
  std::string out;
  std::size_t n = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    out += r == 0 ? "(" : ", (";
    for (std::size_t c = 0; c < columns; ++c) {
      out += (c == 0 ? ":p" : ", :p") + std::to_string(n++);
    }
    out += ")";
  }
  return out;
}

using RowKey = std::pair<std::string, std::string>;  // table, rowId

// The ids of the batch the cloud applied before.
std::set<std::string> appliedBefore(soci::session& sql, const std::string& shopId,
                                    const std::vector<Change>& changes) {
  std::set<std::string> seen;
  inSlices(changes.size(), [&](std::size_t first, std::size_t count) {
    soci::details::prepare_temp_type query =
        (sql.prepare << "SELECT change_id FROM cloud_applied_changes WHERE shop_id = :shop AND "
                        "change_id IN "
                     << placeholders(1, count),
         soci::use(shopId));
    for (std::size_t i = first; i < first + count; ++i) query, soci::use(changes[i].id);
    soci::rowset<std::string> rows(query);
    seen.insert(rows.begin(), rows.end());
  });
  return seen;
}

void recordApplied(soci::session& sql, const std::string& shopId,
                   const std::vector<const Change*>& fresh, const long long& appliedMs) {
  inSlices(fresh.size(), [&](std::size_t first, std::size_t count) {
    soci::details::prepare_temp_type query =
        (sql.prepare << "INSERT INTO cloud_applied_changes (shop_id, change_id, seq, applied_ms) "
                        "VALUES "
                     << placeholders(count, 4) << " ON CONFLICT (shop_id, change_id) DO NOTHING");
    for (std::size_t i = first; i < first + count; ++i) {
      query, soci::use(shopId), soci::use(fresh[i]->id), soci::use(fresh[i]->seq),
          soci::use(appliedMs);
    }
    soci::statement(query).execute(true);
  });
}

// The seq of each row the cloud holds among `keys` (sorted), asked table by table so that every
// lookup goes through the rows' key.
std::map<RowKey, long long> heldSeqs(soci::session& sql, const std::string& shopId,
                                     const std::vector<RowKey>& keys) {
  std::map<RowKey, long long> held;
  for (std::size_t start = 0; start < keys.size();) {
    const std::string& table = keys[start].first;
    std::size_t end = start;
    while (end < keys.size() && keys[end].first == table) ++end;
    inSlices(end - start, [&](std::size_t first, std::size_t count) {
      soci::details::prepare_temp_type query =
          (sql.prepare << "SELECT row_id, seq FROM cloud_rows WHERE shop_id = :shop AND "
                          "table_name = :t AND row_id IN "
                       << placeholders(1, count),
           soci::use(shopId), soci::use(table));
      for (std::size_t i = start + first; i < start + first + count; ++i) {
        query, soci::use(keys[i].second);
      }
      soci::rowset<soci::row> rows(query);
      for (const soci::row& row : rows) {
        held[{table, row.get<std::string>(0)}] = *rowWhole(row, "seq");
      }
    });
    start = end;
  }
  return held;
}

// Writes the rows, each with the seq of its change; a removed row keeps its seq so that an
// older change can't bring it back.
void writeRows(soci::session& sql, const std::string& shopId,
               const std::vector<const Change*>& writes) {
  std::vector<int> deleted;
  std::vector<soci::indicator> dataIndicators;
  for (const Change* change : writes) {
    deleted.push_back(change->removed ? 1 : 0);
    dataIndicators.push_back(change->removed ? soci::i_null : soci::i_ok);
  }
  inSlices(writes.size(), [&](std::size_t first, std::size_t count) {
    soci::details::prepare_temp_type query =
        (sql.prepare << "INSERT INTO cloud_rows (shop_id, table_name, row_id, seq, deleted, "
                        "row_data) VALUES "
                     << placeholders(count, 6)
                     << " ON CONFLICT (shop_id, table_name, row_id) DO UPDATE SET "
                        "seq = excluded.seq, deleted = excluded.deleted, "
                        "row_data = excluded.row_data WHERE cloud_rows.seq < excluded.seq");
    for (std::size_t i = first; i < first + count; ++i) {
      const Change& change = *writes[i];
      query, soci::use(shopId), soci::use(change.table), soci::use(change.rowId),
          soci::use(change.seq), soci::use(deleted[i]),
          soci::use(change.rowData, dataIndicators[i]);
    }
    soci::statement(query).execute(true);
  });
}

// Stores (replacing) the rows of one table of the shop's replica.
void storeColumns(soci::session& sql, const ReplicaTable& table, const std::string& shopId,
                  const std::vector<const Change*>& rows) {
  std::string names = "shop_id, id";
  std::string updates;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string name = table.columns[c].name;
    names += ", " + name;
    updates += (c == 0 ? "" : ", ") + name + " = excluded." + name;
  }
  // Bound by reference: a copy whose indicators the statements may use.
  std::vector<std::vector<ColumnValue>> values;
  values.reserve(rows.size());
  for (const Change* change : rows) values.push_back(change->columns);
  inSlices(rows.size(), [&](std::size_t first, std::size_t count) {
    soci::details::prepare_temp_type query =
        (sql.prepare << "INSERT INTO " << table.target << " (" << names << ") VALUES "
                     << placeholders(count, table.columns.size() + 2)
                     << " ON CONFLICT (shop_id, id) DO UPDATE SET " << updates);
    for (std::size_t i = first; i < first + count; ++i) {
      query, soci::use(shopId), soci::use(rows[i]->rowId);
      for (std::size_t c = 0; c < table.columns.size(); ++c) {
        ColumnValue& value = values[i][c];
        switch (table.columns[c].type) {
          case ColumnType::Text:
            query, soci::use(value.text, value.indicator);
            break;
          case ColumnType::Number:
            query, soci::use(value.number, value.indicator);
            break;
          case ColumnType::Whole:
            query, soci::use(value.whole, value.indicator);
            break;
        }
      }
    }
    soci::statement(query).execute(true);
  });
}

void removeColumns(soci::session& sql, const ReplicaTable& table, const std::string& shopId,
                   const std::vector<const Change*>& rows) {
  inSlices(rows.size(), [&](std::size_t first, std::size_t count) {
    soci::details::prepare_temp_type query =
        (sql.prepare << "DELETE FROM " << table.target << " WHERE shop_id = :shop AND id IN "
                     << placeholders(1, count),
         soci::use(shopId));
    for (std::size_t i = first; i < first + count; ++i) query, soci::use(rows[i]->rowId);
    soci::statement(query).execute(true);
  });
}

}  // namespace

BatchResult applyBatch(soci::session& sql, const std::string& shopId,
                       const std::vector<Change>& changes, std::int64_t nowMs) {
  BatchResult result;
  long long held = 0;
  sql << "SELECT last_seq FROM cloud_shops WHERE id = :id", soci::use(shopId), soci::into(held);
  for (const Change& change : changes) {
    result.applied.push_back(change.id);
    held = std::max(held, change.seq);
  }

  // A change the cloud already holds is left as it was.
  const std::set<std::string> before = appliedBefore(sql, shopId, changes);
  std::vector<const Change*> fresh;
  for (const Change& change : changes) {
    if (before.count(change.id) == 0) fresh.push_back(&change);
  }
  const long long appliedMs = nowMs;
  recordApplied(sql, shopId, fresh, appliedMs);

  // Changes come in seq order, so the last one for a row is its newest; applying only that one
  // leaves the row as applying them all in turn would.
  std::map<RowKey, const Change*> newest;
  for (const Change* change : fresh) newest[{change->table, change->rowId}] = change;
  std::vector<RowKey> keys;
  for (const auto& entry : newest) keys.push_back(entry.first);
  const std::map<RowKey, long long> heldRows = heldSeqs(sql, shopId, keys);

  // A row is replaced only by a change newer than the one that wrote it.
  std::vector<const Change*> writes;
  std::map<const ReplicaTable*, std::vector<const Change*>> stores;
  std::map<const ReplicaTable*, std::vector<const Change*>> removals;
  for (const auto& [key, change] : newest) {
    const auto heldRow = heldRows.find(key);
    if (heldRow != heldRows.end() && heldRow->second >= change->seq) continue;
    writes.push_back(change);
    if (change->removed) {
      if (const ReplicaTable* replica = replicaTableFor(change->table)) {
        removals[replica].push_back(change);
      }
    } else if (change->replica != nullptr) {
      stores[change->replica].push_back(change);
    }
  }
  // The days whose takings the batch may change: those its rows counted on before, and after.
  std::map<std::string, std::vector<std::string>> idsByTable;
  for (const Change* change : writes) idsByTable[change->table].push_back(change->rowId);
  std::set<std::string> days;
  const auto collectDays = [&] {
    for (const auto& [table, ids] : idsByTable) {
      const std::set<std::string> found = daysOfRows(sql, shopId, table, ids);
      days.insert(found.begin(), found.end());
    }
  };
  collectDays();
  writeRows(sql, shopId, writes);
  for (const auto& [replica, rows] : stores) storeColumns(sql, *replica, shopId, rows);
  for (const auto& [replica, rows] : removals) removeColumns(sql, *replica, shopId, rows);
  collectDays();
  refreshShopDays(sql, shopId, days);

  result.lastSeq = held;
  const std::string syncedAt = isoLocal(nowMs);
  sql << "UPDATE cloud_shops SET last_seq = :seq, last_synced_at = :at, last_synced_ms = :ms "
         "WHERE id = :id",
      soci::use(held), soci::use(syncedAt), soci::use(appliedMs), soci::use(shopId);
  return result;
}

}  // namespace orvanta::server::cloud
