#pragma once

#include <orvanta_server/activity_log.h>
#include <orvanta_server/auth.h>
#include <orvanta_server/context.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/sessions.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace orvanta::server {

inline constexpr std::size_t kDefaultMaxBodyBytes = 8u * 1024 * 1024;
inline constexpr std::size_t kLargestBodyBytes = 64u * 1024 * 1024;
// Routes anyone can call (setup, sign-in) take only a few fields.
inline constexpr std::size_t kOpenRouteBodyBytes = 16u * 1024;

// Who may call a route.
class Access {
 public:
  // No session needed (health, setup, login).
  static Access open() { return Access(false, kAll); }
  // Any signed-in role.
  static Access signedIn() { return Access(true, kAll); }
  static Access roles(std::initializer_list<Role> roles);

  bool needsSession() const { return needsSession_; }
  bool allows(Role role) const { return (mask_ & bit(role)) != 0; }

 private:
  static constexpr unsigned kAll = 0x1F;
  static constexpr unsigned bit(Role role) { return 1u << static_cast<unsigned>(role); }
  Access(bool needsSession, unsigned mask) : needsSession_(needsSession), mask_(mask) {}

  bool needsSession_;
  unsigned mask_;
};

// The role groups of the access table, by the routes they guard.
namespace access {
// products create/update, categories create, vendors list
Access catalogueEditors();
// vendors create/delete, reports, insights, low stock, activity log, attendance list/report/policy
Access managers();
// sales, held sales, attendance scan, rooms, reservations
Access frontOfHouse();
// discounts, staff, payroll, printers changes, categories delete, settings update, sync-now
Access admins();
// identity settings keys, backup, products delete
Access superAdmin();
}  // namespace access

// The JSON text of an answer: invalid UTF-8 is replaced rather than thrown half way through.
std::string jsonText(const nlohmann::json& answer);

// One request being answered. Handlers read from it and answer through it;
// refusals are thrown as HttpError (see errors.h).
class Call {
 public:
  Call(ServerContext& context, const httplib::Request& request, httplib::Response& response,
       std::optional<CurrentUser> user, std::size_t maxBodyBytes);

  ServerContext& context() { return context_; }
  Database& db() { return context_.db; }
  const httplib::Request& request() const { return request_; }

  // The clock's "now" for this request (fixed at its start).
  std::int64_t nowMs() const { return nowMs_; }

  // Capture group `index` (1-based) of the route's pattern, e.g. the id in
  // "/api/products/([^/]+)". The path is matched after percent-decoding, so
  // a segment that may hold an encoded "/" needs a pattern like "(.+)".
  std::string pathParam(std::size_t index) const;
  // A query parameter, or none when absent.
  std::optional<std::string> query(const std::string& key) const;
  // The "x-terminal-id" header, or none when absent or empty.
  std::optional<std::string> terminalId() const;

  // The signed-in user (every route but the open ones has one).
  const CurrentUser& user() const;
  bool signedIn() const { return user_.has_value(); }

  // The body read as a JSON object (400 for anything else).
  JsonBody body() const;
  const std::string& rawBody() const { return request_.body; }

  // Answers a JSON object.
  void reply(const nlohmann::json& answer, int status = 200);
  // Answers a JSON object already written out by jsonText.
  void replyJsonText(std::string text, int status = 200);
  // Answers a body written piece by piece as provider produces it (chunked transfer), with a
  // Content-Encoding when the provider compresses. The provider runs after the handler has
  // returned, so it must own what it reads and must not throw.
  void replyChunked(const std::string& contentType, httplib::ContentProviderWithoutLength provider,
                    const std::string& contentEncoding = {});
  // Sets a header of the answer (a cookie, a page's security policy); kept on a refusal too.
  void setHeader(const std::string& name, const std::string& value);
  // Answers raw bytes (downloads), optionally with a suggested file name.
  void replyBytes(std::string bytes, const std::string& contentType,
                  const std::string& fileName = {});

  // Appends an activity-log entry for the signed-in user (or actorName when
  // given, for routes without a session). Use the session of the write
  // transaction that makes the change.
  void log(soci::session& sql, const std::string& action,
           const std::optional<std::string>& metadata = std::nullopt) const;
  void logAs(soci::session& sql, const std::optional<std::string>& actorId,
             const std::string& actorName, const std::string& action,
             const std::optional<std::string>& metadata = std::nullopt) const;

 private:
  ServerContext& context_;
  const httplib::Request& request_;
  httplib::Response& response_;
  std::optional<CurrentUser> user_;
  std::size_t maxBodyBytes_;
  std::int64_t nowMs_;
};

using Handler = std::function<void(Call&)>;

struct RouteOptions {
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
  // The body is bytes of its own (a backup), not JSON: any content type.
  bool rawBody = false;
};

// The route table. Patterns are full-match regular expressions over the path
// ("/api/products/([^/]+)"). Session and role checks run before the handler;
// HttpError becomes its JSON refusal, any other exception a 500 whose details
// go to standard error only.
class Routes {
 public:
  explicit Routes(ServerContext& context) : context_(context) {}

  ServerContext& context() { return context_; }

  void get(const std::string& pattern, Access access, Handler handler, RouteOptions options = {});
  void post(const std::string& pattern, Access access, Handler handler, RouteOptions options = {});
  void put(const std::string& pattern, Access access, Handler handler, RouteOptions options = {});
  void del(const std::string& pattern, Access access, Handler handler, RouteOptions options = {});

  // The HOST the server was told to listen on, accepted in Host headers
  // besides the loopback names.
  void setConfiguredHost(std::string host) { configuredHost_ = std::move(host); }
  // Accept requests addressed by any Host name. Only for the cloud service: it is reached by
  // its public name and its routes take bearer credentials only, where the loopback check
  // guards a shop's server against web pages in its own browser.
  void acceptAnyHostName() { anyHost_ = true; }

  // Registers every route on an httplib server, plus the JSON 404/413/500
  // answers, the header checks and the body limits.
  void installOn(httplib::Server& server) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    Access access;
    Handler handler;
    RouteOptions options;
    std::regex regex;
  };
  void add(const char* method, const std::string& pattern, Access access, Handler handler,
           RouteOptions options);
  httplib::Server::Handler wrap(const Route& route) const;
  const Route* find(const std::string& method, const std::string& path) const;

  ServerContext& context_;
  std::vector<Route> routes_;
  std::string configuredHost_;
  bool anyHost_ = false;
};

// Writes {"error": message, ...extra} with the status.
void writeJsonError(httplib::Response& response, int status, const std::string& message,
                    const nlohmann::json& extra = nlohmann::json::object());

}  // namespace orvanta::server
