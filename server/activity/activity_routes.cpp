#include <orvanta_server/routes.h>

namespace orvanta::server {

namespace {

constexpr int kMaxEntries = 500;

// "%text%" for LIKE, with the user's own % and _ taken literally. With `blankIsUnderscore`, a
// blank matches the underscore of an action code, so the words the till shows ("clock in") find
// the code ("ATTENDANCE_CLOCK_IN").
std::string containsPattern(const std::string& text, bool blankIsUnderscore = false) {
  std::string pattern = "%";
  for (char c : lowerAscii(text)) {
    if (blankIsUnderscore && c == ' ') c = '_';
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

void listActivity(Call& call) {
  const std::string actor = containsPattern(call.query("actorName").value_or(""));
  const std::string action = containsPattern(call.query("action").value_or(""), true);
  const nlohmann::json logs = call.db().read([&](soci::session& sql) {
    nlohmann::json list = nlohmann::json::array();
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT id, actor_name, action, terminal_id, metadata, created_at "
                        "FROM activity_log WHERE lower(actor_name) LIKE :actor ESCAPE '\\' "
                        "AND lower(action) LIKE :action ESCAPE '\\' "
                        "ORDER BY created_ms DESC, id DESC LIMIT " +
                            std::to_string(kMaxEntries),
         soci::use(actor), soci::use(action));
    for (const soci::row& row : rows) {
      const auto orNull = [](const std::optional<std::string>& v) {
        return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
      };
      list.push_back({{"id", *rowText(row, "id")},
                      {"actorName", *rowText(row, "actor_name")},
                      {"action", *rowText(row, "action")},
                      {"terminalId", orNull(rowText(row, "terminal_id"))},
                      {"metadata", orNull(rowText(row, "metadata"))},
                      {"createdAt", *rowText(row, "created_at")}});
    }
    return list;
  });
  call.reply({{"logs", logs}});
}

}  // namespace

void registerActivityRoutes(Routes& routes) {
  routes.get("/api/activity-log", access::managers(), listActivity);
}

}  // namespace orvanta::server
