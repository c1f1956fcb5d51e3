#include <orvanta_server/sql_dialect.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace orvanta::server {

namespace {

// Returns -1 for a character that is not a hex digit, which percentDecoded reads as a broken
// escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text, const char* part) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%2F" gives 2 * 16 + 15 = 47, a '/', while "%2" at the
    // end leaves -1 and throws.
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      throw std::invalid_argument(std::string("DATABASE_URL has a broken %-escape in its ") + part +
                                  ".");
    }
    const char decoded = static_cast<char>(high * 16 + low);
    // A NUL would cut the value short wherever it is read as a C string.
    if (decoded == '\0') {
      throw std::invalid_argument(std::string("DATABASE_URL has a NUL byte in its ") + part + ".");
    }
    out.push_back(decoded);
    // Steps over the two digits, and the loop's own step passes the '%'. Decoded text is not
    // scanned again, so "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

// One libpq value, quoted so that spaces, quotes and '=' stay inside it.
std::string quoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    // Inside libpq quotes a backslash must precede a quote or another backslash, so a'b is written
    // as 'a\'b'.
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// Query options a URL may carry; anything else is refused rather than passed on.
constexpr std::array<std::string_view, 8> kAllowedOptions = {
    "sslmode", "sslrootcert", "sslcert",          "sslkey",
    "host",    "port",        "application_name", "connect_timeout"};

// For example, "till:p%40ss@db:5433/shop?sslmode=require" yields user='till' password='p@ss'
// host='db' port='5433' dbname='shop' sslmode='require'. Parts the URL omits are not added, which
// leaves them to libpq's defaults.
DatabaseTarget postgresTarget(std::string_view rest, std::string_view scheme) {
  DatabaseTarget target;
  target.engine = Engine::PostgreSQL;
  std::string connect;
  const auto add = [&connect](std::string_view key, const std::string& value) {
    if (!connect.empty()) connect += ' ';
    connect += std::string(key) + "=" + quoted(value);
  };

  std::string_view query;
  // The query goes first, so that a '/' or '@' in an option value is not taken for a delimiter of
  // the address.
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view authority = rest;
  std::string_view dbname;
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    dbname = rest.substr(slash + 1);
  }
  std::string_view userinfo;
  std::string_view hostport = authority;
  // The last '@' divides, so an unescaped '@' in the password stays with the password.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
  }
  std::string shownUser;
  if (!userinfo.empty()) {
    const auto colon = userinfo.find(':');
    // Without a colon the position is npos and substr takes the whole of userinfo as the user
    // name.
    const std::string user = percentDecoded(userinfo.substr(0, colon), "user name");
    if (!user.empty()) add("user", user);
    shownUser = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) {
      add("password", percentDecoded(userinfo.substr(colon + 1), "password"));
      shownUser += ":***";
    }
  }
  std::string_view host = hostport;
  std::string_view port;
  // An IPv6 address has colons of its own, so brackets mark its end: "[::1]:5433" gives host ::1
  // and port 5433. Without brackets the last colon starts the port.
  if (!hostport.empty() && hostport.front() == '[') {
    const auto close = hostport.find(']');
    if (close == std::string_view::npos) {
      throw std::invalid_argument("DATABASE_URL has an unclosed [ in its host.");
    }
    host = hostport.substr(1, close - 1);
    const auto after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw std::invalid_argument("DATABASE_URL has a malformed host.");
      port = after.substr(1);
    }
  } else if (const auto colon = hostport.rfind(':'); colon != std::string_view::npos) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
  }
  if (!host.empty()) add("host", percentDecoded(host, "host"));
  if (!port.empty()) {
    for (char c : port) {
      if (c < '0' || c > '9')
        throw std::invalid_argument("DATABASE_URL has a port that is not a number.");
    }
    add("port", std::string(port));
  }
  if (!dbname.empty()) add("dbname", percentDecoded(dbname, "database name"));

  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Doubled or trailing '&' signs leave empty pairs, which are passed over.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string key = percentDecoded(pair.substr(0, eq), "options");
    const std::string value = eq == std::string_view::npos
                                  ? std::string()
                                  : percentDecoded(pair.substr(eq + 1), "options");
    bool allowed = false;
    // The key was decoded above, so an escaped spelling is compared by the name it stands for.
    for (std::string_view option : kAllowedOptions) allowed = allowed || option == key;
    if (!allowed) {
      throw std::invalid_argument("DATABASE_URL names an option this server does not take: \"" +
                                  key + "\".");
    }
    // Options follow the address parts, and libpq keeps the last value of a repeated key, so
    // ?host= overrides the host before it.
    add(key, value);
  }
  target.connect = connect;
  // Built for messages from the raw pieces, with *** where the password stood.
  target.display = std::string(scheme) + "://" + (shownUser.empty() ? "" : shownUser + "@") +
                   std::string(hostport) + "/" + std::string(dbname);
  return target;
}

}  // namespace

DatabaseTarget parseDatabaseUrl(const std::string& url) {
  for (std::string_view scheme : {"postgresql", "postgres"}) {
    const std::string prefix = std::string(scheme) + "://";
    if (url.rfind(prefix, 0) == 0) {
      return postgresTarget(std::string_view(url).substr(prefix.size()), scheme);
    }
  }
  DatabaseTarget target;
  std::string path = url;
  if (path.rfind("file:", 0) == 0) path = path.substr(5);
  // "file:///abs/path" and "file://host/path" are not what the till sends,
  // but accept the common triple-slash form.
  if (path.rfind("///", 0) == 0) path = path.substr(2);
  // Options after '?' are dropped, not passed to SQLite.
  const auto query = path.find('?');
  if (query != std::string::npos) path = path.substr(0, query);
  target.path = path;
  target.display = path;
  return target;
}

Engine engineOf(soci::session& sql) {
  return sql.get_backend_name() == "postgresql" ? Engine::PostgreSQL : Engine::SQLite;
}

// Names a column that exists without being declared: SQLite's row number, or PostgreSQL's physical
// row position, which changes when a row is updated.
const char* insertionOrder(soci::session& sql) {
  return engineOf(sql) == Engine::PostgreSQL ? "ctid" : "rowid";
}

}  // namespace orvanta::server
