#include <orvanta_server/activity_log.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/sql_dialect.h>
#include <orvanta_server/time_text.h>

#include <sodium.h>
#include <nlohmann/json.hpp>

namespace orvanta::server {

namespace {

struct StoredEntry {
  long long seq = 0;
  std::string id;
  ActivityEntry entry;
  std::string createdAt;
  long long createdMs = 0;
};

std::optional<std::string> optionalText(const soci::row& row, std::size_t i) {
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  return row.get<std::string>(i);
}

long long whole(const soci::row& row, std::size_t i) {
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return row.get<long long>(i);
    default:
      return static_cast<long long>(row.get<double>(i));
  }
}

constexpr const char* kEntryColumns =
    "id, actor_id, actor_name, action, terminal_id, metadata, created_at, created_ms";

StoredEntry readEntry(const soci::row& row) {
  StoredEntry stored;
  stored.id = row.get<std::string>(0);
  stored.entry.actorId = optionalText(row, 1);
  stored.entry.actorName = row.get<std::string>(2);
  stored.entry.action = row.get<std::string>(3);
  stored.entry.terminalId = optionalText(row, 4);
  stored.entry.metadata = optionalText(row, 5);
  stored.createdAt = row.get<std::string>(6);
  stored.createdMs = whole(row, 7);
  return stored;
}

nlohmann::json orNull(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

// SHA-256 (hex) over the previous entry's hash and every stored field of
// this one, written as a JSON array so that no two entries read the same.
std::string chainHash(const std::string& previous, const StoredEntry& stored) {
  const std::string content =
      nlohmann::json::array({previous, stored.seq, stored.id, orNull(stored.entry.actorId),
                             stored.entry.actorName, stored.entry.action,
                             orNull(stored.entry.terminalId), orNull(stored.entry.metadata),
                             stored.createdAt, stored.createdMs})
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()),
                     content.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// The last link of the chain: its number and hash (0 and "" when empty).
std::pair<long long, std::string> lastLink(soci::session& sql) {
  KeptStatement q(sql,
                  "SELECT seq, hash FROM activity_log WHERE seq IS NOT NULL ORDER BY seq DESC "
                  "LIMIT 1");
  if (!q.step() || q.isNull(0)) return {0, ""};
  return {q.whole(0), q.optText(1).value_or("")};
}

}  // namespace

void appendActivity(soci::session& sql, std::int64_t nowMs, const ActivityEntry& entry) {
  const auto [lastSeq, lastHash] = lastLink(sql);
  StoredEntry stored{lastSeq + 1, newId(), entry, isoLocal(nowMs), nowMs};
  const std::string hash = chainHash(lastHash, stored);
  KeptStatement q(sql,
                  "INSERT INTO activity_log (id, actor_id, actor_name, action, terminal_id, "
                  "metadata, created_at, created_ms, seq, hash) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  q.bind(1, stored.id).bind(2, entry.actorId).bind(3, entry.actorName).bind(4, entry.action);
  q.bind(5, entry.terminalId).bind(6, entry.metadata).bind(7, stored.createdAt);
  q.bind(8, stored.createdMs).bind(9, stored.seq).bind(10, hash);
  q.run();
}

void sealActivityLog(soci::session& sql) {
  std::vector<StoredEntry> unsealed;
  {
    soci::rowset<soci::row> rows =
        (sql.prepare << std::string("SELECT ") + kEntryColumns +
                            " FROM activity_log WHERE hash IS NULL ORDER BY created_ms, " +
                            insertionOrder(sql));
    for (const soci::row& row : rows) unsealed.push_back(readEntry(row));
  }
  auto [seq, hash] = lastLink(sql);
  for (StoredEntry& stored : unsealed) {
    stored.seq = ++seq;
    hash = chainHash(hash, stored);
    sql << "UPDATE activity_log SET seq = :seq, hash = :hash WHERE id = :id", soci::use(stored.seq),
        soci::use(hash), soci::use(stored.id);
  }
}

LogCheck verifyActivityLog(soci::session& sql) {
  LogCheck check;
  std::string previous;
  soci::rowset<soci::row> rows =
      (sql.prepare << std::string("SELECT ") + kEntryColumns +
                          ", seq, hash FROM activity_log ORDER BY seq IS NOT NULL, seq, " +
                          insertionOrder(sql));
  for (const soci::row& row : rows) {
    StoredEntry stored = readEntry(row);
    const std::size_t seqColumn = 8;
    const bool sealed = row.get_indicator(seqColumn) != soci::i_null &&
                        row.get_indicator(seqColumn + 1) != soci::i_null;
    const long long expected = static_cast<long long>(check.entries) + 1;
    std::string problem;
    if (!sealed) {
      problem = "it carries no hash";
    } else if ((stored.seq = whole(row, seqColumn)) != expected) {
      problem = "entry number " + std::to_string(expected) + " is missing";
    } else if (row.get<std::string>(seqColumn + 1) != chainHash(previous, stored)) {
      problem = "its content or an earlier entry was changed";
    }
    if (!problem.empty()) {
      check.firstBroken = BrokenLink{expected, stored.id, problem};
      return check;
    }
    previous = row.get<std::string>(seqColumn + 1);
    ++check.entries;
  }
  return check;
}

}  // namespace orvanta::server
