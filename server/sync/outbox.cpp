#include "outbox.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <map>
#include <set>
#include <stdexcept>

namespace orvanta::server {

namespace {

// The synced tables' keys, and the columns that stay on this install: sign-in secrets, the
// sealed sync key, the stored answers a till's retried request is matched against, and the
// catalogue version this install's tills ask for changes since.
struct SyncedTable {
  std::string key;
  std::set<std::string> localOnly;
};

const std::map<std::string, SyncedTable>& syncedTables() {
  static const std::map<std::string, SyncedTable> tables = {
      {"tenants", {"id", {}}},
      {"settings", {"id", {"cloud_sync_key_sealed"}}},
      {"users", {"id", {"password_hash"}}},
      {"staff_profiles", {"user_id", {}}},
      {"staff_payments", {"id", {}}},
      {"categories", {"id", {}}},
      {"vendors", {"id", {}}},
      {"products", {"id", {"catalogue_version"}}},
      {"discount_rules", {"id", {}}},
      {"printers", {"id", {}}},
      {"attendance_policy", {"id", {}}},
      {"attendance_records", {"id", {}}},
      {"rooms", {"id", {}}},
      {"reservations", {"id", {}}},
      {"booking_payments", {"id", {}}},
      {"shifts", {"id", {}}},
      {"shift_cash_movements", {"id", {}}},
      {"held_sales", {"id", {}}},
      {"held_sale_lines", {"id", {}}},
      {"sales", {"id", {"idempotency_request", "idempotency_answer"}}},
      {"sale_lines", {"id", {}}},
      {"sale_payments", {"id", {}}},
      {"sale_returns", {"id", {"idempotency_request", "idempotency_answer"}}},
      {"sale_return_lines", {"id", {}}},
      {"activity_log", {"id", {}}},
      {"stock_movements", {"id", {}}},
      {"deliveries", {"id", {}}},
      {"delivery_lines", {"id", {}}},
      {"stock_counts", {"id", {}}},
      {"stock_count_lines", {"id", {}}},
      {"purchase_orders", {"id", {}}},
      {"purchase_order_lines", {"id", {}}},
      {"stock_batches", {"id", {}}},
      {"sale_line_batches", {"id", {}}},
  };
  return tables;
}

nlohmann::json columnValue(const soci::row& row, std::size_t i) {
  if (row.get_indicator(i) == soci::i_null) return nullptr;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
      return row.get<std::string>(i);
    case soci::dt_double:
      return row.get<double>(i);
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return row.get<long long>(i);
    case soci::dt_unsigned_long_long:
      return row.get<unsigned long long>(i);
    case soci::dt_date: {
      const std::tm tm = row.get<std::tm>(i);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
      return std::string(text);
    }
    default:
      return nullptr;
  }
}

// The row as it stands, or null when it is gone.
nlohmann::json currentRow(soci::session& sql, const std::string& table, const std::string& rowId) {
  const auto found = syncedTables().find(table);
  if (found == syncedTables().end()) {
    throw std::logic_error("the outbox names a table that is not synced: " + table);
  }
  const SyncedTable& synced = found->second;
  // Table and key come from the list above, never from the entry's text.
  soci::rowset<soci::row> rows =
      (sql.prepare << "SELECT * FROM " + found->first + " WHERE " + synced.key + " = :id",
       soci::use(rowId));
  for (const soci::row& row : rows) {
    nlohmann::json out = nlohmann::json::object();
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string& name = row.get_properties(i).get_name();
      if (synced.localOnly.count(name) == 0) out[name] = columnValue(row, i);
    }
    return out;
  }
  return nullptr;
}

}  // namespace

std::int64_t lastQueuedSeq(soci::session& sql) {
  long long seq = 0;
  soci::indicator ind = soci::i_ok;
  sql << "SELECT MAX(seq) FROM sync_outbox", soci::into(seq, ind);
  return ind == soci::i_null ? 0 : seq;
}

OutboxBatch nextBatch(soci::session& sql, std::int64_t upTo, std::size_t maxChanges,
                      std::size_t maxBodyBytes) {
  struct Entry {
    std::string id;
    long long seq;
    std::string table;
    std::string rowId;
  };
  std::vector<Entry> entries;
  const long long last = upTo;
  const int limit = static_cast<int>(maxChanges);
  soci::rowset<soci::row> rows =
      (sql.prepare << "SELECT id, seq, table_name, row_id FROM sync_outbox "
                      "WHERE sent_ms IS NULL AND seq <= :up_to ORDER BY seq LIMIT :limit",
       soci::use(last), soci::use(limit));
  for (const soci::row& row : rows) {
    entries.push_back({*rowText(row, "id"), *rowWhole(row, "seq"), *rowText(row, "table_name"),
                       *rowText(row, "row_id")});
  }

  OutboxBatch batch;
  const std::string head = "{\"changes\":[";
  batch.body = head;
  for (const Entry& entry : entries) {
    nlohmann::json row = currentRow(sql, entry.table, entry.rowId);
    const nlohmann::json change = {{"id", entry.id},
                                   {"seq", entry.seq},
                                   {"table", entry.table},
                                   {"rowId", entry.rowId},
                                   {"op", row.is_null() ? "DELETE" : "UPSERT"},
                                   {"row", std::move(row)}};
    const std::string text = change.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!batch.ids.empty() && batch.body.size() + text.size() + 3 > maxBodyBytes) break;
    if (!batch.ids.empty()) batch.body += ',';
    batch.body += text;
    batch.ids.push_back(entry.id);
  }
  batch.body += "]}";
  return batch;
}

std::size_t markSent(soci::session& sql, const std::vector<std::string>& ids, std::int64_t sentMs) {
  std::size_t marked = 0;
  const long long sent = sentMs;
  for (const std::string& id : ids) {
    soci::statement update = (sql.prepare << "UPDATE sync_outbox SET sent_ms = :sent "
                                             "WHERE id = :id AND sent_ms IS NULL",
                              soci::use(sent), soci::use(id));
    update.execute(true);
    marked += static_cast<std::size_t>(update.get_affected_rows());
  }
  return marked;
}

bool anyPending(soci::session& sql, std::int64_t upTo) {
  int count = 0;
  const long long last = upTo;
  sql << "SELECT COUNT(*) FROM (SELECT 1 FROM sync_outbox WHERE sent_ms IS NULL AND seq <= :up_to "
         "LIMIT 1) pending",
      soci::use(last), soci::into(count);
  return count > 0;
}

void forgetSentBefore(soci::session& sql, std::int64_t sentMs) {
  const long long before = sentMs;
  sql << "DELETE FROM sync_outbox WHERE sent_ms < :before", soci::use(before);
}

}  // namespace orvanta::server
