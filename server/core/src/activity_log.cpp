#include <orvanta_server/activity_log.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server {

void appendActivity(soci::session& sql, std::int64_t nowMs, const ActivityEntry& entry) {
  const std::string id = newId();
  const std::string createdAt = isoLocal(nowMs);
  const long long createdMs = nowMs;
  sql << "INSERT INTO activity_log (id, actor_id, actor_name, action, terminal_id, metadata, "
         "created_at, created_ms) VALUES (:id, :actor_id, :actor_name, :action, :terminal_id, "
         ":metadata, :created_at, :created_ms)",
      soci::use(id), soci::use(entry.actorId), soci::use(entry.actorName), soci::use(entry.action),
      soci::use(entry.terminalId), soci::use(entry.metadata), soci::use(createdAt),
      soci::use(createdMs);
}

}  // namespace orvanta::server
