#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/sessions.h>

namespace orvanta::server {

namespace {
// last_seen_ms is refreshed at most this often, so that reads stay reads.
constexpr std::int64_t kTouchIntervalMs = 60LL * 1000;

std::optional<std::string> bearerToken(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  static const std::string kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) {
    return std::nullopt;
  }
  return header.substr(kPrefix.size());
}
}  // namespace

nlohmann::json appUserJson(const CurrentUser& user) {
  return {{"id", user.id},       {"staffCode", user.staffCode}, {"name", user.name},
          {"email", user.email}, {"role", roleText(user.role)}, {"tenantId", user.tenantId}};
}

std::string openSession(soci::session& sql, const std::string& userId,
                        const std::optional<std::string>& terminalId, std::int64_t nowMs) {
  const std::string id = newId();
  const long long now = nowMs;
  sql << "INSERT INTO sessions (id, user_id, terminal_id, created_ms, last_seen_ms) "
         "VALUES (:id, :user_id, :terminal_id, :now, :now2)",
      soci::use(id), soci::use(userId), soci::use(terminalId), soci::use(now), soci::use(now);
  return id;
}

void endSession(soci::session& sql, const std::string& sessionId, std::int64_t nowMs) {
  const long long now = nowMs;
  sql << "UPDATE sessions SET ended_ms = :now WHERE id = :id AND ended_ms IS NULL", soci::use(now),
      soci::use(sessionId);
}

void endSessionsOfUser(soci::session& sql, const std::string& userId, std::int64_t nowMs) {
  const long long now = nowMs;
  sql << "UPDATE sessions SET ended_ms = :now WHERE user_id = :user_id AND ended_ms IS NULL",
      soci::use(now), soci::use(userId);
}

CurrentUser authenticate(ServerContext& ctx, const httplib::Request& request) {
  const auto token = bearerToken(request);
  if (!token) throw unauthorized();
  return authenticateToken(ctx, *token);
}

CurrentUser authenticateToken(ServerContext& ctx, const std::string& token) {
  const auto claims = verifyToken(ctx.jwtSecret, token);
  if (!claims) throw unauthorized();

  const std::int64_t now = ctx.clock.nowMs();
  struct Found {
    CurrentUser user;
    long long lastSeen = 0;
    bool usable = false;
  };
  Found found = ctx.db.read([&](soci::session& sql) {
    Found f;
    KeptStatement q(sql,
                    "SELECT u.id, u.tenant_id, u.staff_code, u.name, u.email, u.role, u.active, "
                    "u.deleted_at, s.last_seen_ms, s.ended_ms FROM sessions s JOIN users u ON "
                    "u.id = s.user_id WHERE s.id = ? AND s.user_id = ?");
    q.bind(1, claims->sessionId).bind(2, claims->userId);
    if (!q.step()) return f;
    f.user.id = q.text(0);
    f.user.tenantId = q.text(1);
    f.user.staffCode = q.text(2);
    f.user.name = q.text(3);
    f.user.email = q.text(4);
    const std::string role = q.text(5);
    const long long active = q.whole(6);
    const bool deleted = !q.isNull(7);
    f.lastSeen = q.whole(8);
    const bool ended = !q.isNull(9);
    const auto parsedRole = roleFromText(role);
    f.usable = !ended && active != 0 && !deleted && parsedRole.has_value();
    if (parsedRole) f.user.role = *parsedRole;
    f.user.sessionId = claims->sessionId;
    return f;
  });
  if (!found.usable) throw unauthorized();

  if (now - found.lastSeen > kSessionIdleMs) {
    ctx.db.write([&](soci::session& sql) { endSession(sql, claims->sessionId, now); });
    throw unauthorized();
  }
  if (now - found.lastSeen > kTouchIntervalMs) {
    const long long nowValue = now;
    ctx.db.write([&](soci::session& sql) {
      KeptStatement(sql, "UPDATE sessions SET last_seen_ms = ? WHERE id = ? AND ended_ms IS NULL")
          .bind(1, nowValue)
          .bind(2, claims->sessionId)
          .run();
    });
  }
  return found.user;
}

}  // namespace orvanta::server
