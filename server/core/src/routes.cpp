#include <orvanta_server/http_guard.h>
#include <orvanta_server/routes.h>

#include <algorithm>
#include <iostream>

namespace orvanta::server {

Access Access::roles(std::initializer_list<Role> roles) {
  unsigned mask = 0;
  for (Role role : roles) mask |= bit(role);
  return Access(true, mask);
}

namespace access {
Access catalogueEditors() {
  return Access::roles({Role::SuperAdmin, Role::Admin, Role::Supervisor, Role::DataEntry});
}
Access managers() {
  return Access::roles({Role::SuperAdmin, Role::Admin, Role::Supervisor});
}
Access frontOfHouse() {
  return Access::roles({Role::SuperAdmin, Role::Admin, Role::Supervisor, Role::FrontDesk});
}
Access admins() {
  return Access::roles({Role::SuperAdmin, Role::Admin});
}
Access superAdmin() {
  return Access::roles({Role::SuperAdmin});
}
}  // namespace access

std::string jsonText(const nlohmann::json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void writeJsonError(httplib::Response& response, int status, const std::string& message,
                    const nlohmann::json& extra) {
  nlohmann::json body = extra.is_object() ? extra : nlohmann::json::object();
  body["error"] = message;
  response.status = status;
  response.set_content(jsonText(body), "application/json; charset=utf-8");
}

// ---- Call ----

Call::Call(ServerContext& context, const httplib::Request& request, httplib::Response& response,
           std::optional<CurrentUser> user, std::size_t maxBodyBytes)
    : context_(context),
      request_(request),
      response_(response),
      user_(std::move(user)),
      maxBodyBytes_(maxBodyBytes),
      nowMs_(context.clock.nowMs()) {}

std::string Call::pathParam(std::size_t index) const {
  if (index >= request_.matches.size()) throw std::out_of_range("no such path parameter");
  // httplib matches against the already percent-decoded path.
  return request_.matches[static_cast<int>(index)].str();
}

std::optional<std::string> Call::query(const std::string& key) const {
  if (!request_.has_param(key.c_str())) return std::nullopt;
  return request_.get_param_value(key.c_str());
}

std::optional<std::string> Call::terminalId() const {
  std::string id = request_.get_header_value("x-terminal-id");
  if (id.empty()) return std::nullopt;
  return id;
}

const CurrentUser& Call::user() const {
  if (!user_) throw unauthorized();
  return *user_;
}

JsonBody Call::body() const {
  if (request_.body.size() > maxBodyBytes_) throw payloadTooLarge();
  // A form or a body-less request must not read as an empty change.
  if (trim(request_.body).empty()) throw badRequest("The request body must be a JSON object.");
  return JsonBody::parse(request_.body);
}

void Call::reply(const nlohmann::json& answer, int status) {
  replyJsonText(jsonText(answer), status);
}

void Call::replyJsonText(std::string text, int status) {
  response_.status = status;
  response_.set_content(std::move(text), "application/json; charset=utf-8");
}

void Call::replyChunked(const std::string& contentType,
                        httplib::ContentProviderWithoutLength provider,
                        const std::string& contentEncoding) {
  response_.status = 200;
  if (!contentEncoding.empty()) response_.set_header("Content-Encoding", contentEncoding);
  response_.set_chunked_content_provider(contentType, std::move(provider));
}

void Call::setHeader(const std::string& name, const std::string& value) {
  response_.set_header(name, value);
}

void Call::replyBytes(std::string bytes, const std::string& contentType,
                      const std::string& fileName) {
  response_.status = 200;
  if (!fileName.empty()) {
    response_.set_header("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
  }
  response_.set_content(std::move(bytes), contentType.c_str());
}

void Call::log(soci::session& sql, const std::string& action,
               const std::optional<std::string>& metadata) const {
  const CurrentUser& actor = user();
  logAs(sql, actor.id, actor.name, action, metadata);
}

void Call::logAs(soci::session& sql, const std::optional<std::string>& actorId,
                 const std::string& actorName, const std::string& action,
                 const std::optional<std::string>& metadata) const {
  appendActivity(sql, nowMs_, ActivityEntry{actorId, actorName, action, terminalId(), metadata});
}

// ---- Routes ----

void Routes::add(const char* method, const std::string& pattern, Access access, Handler handler,
                 RouteOptions options) {
  routes_.push_back(
      Route{method, pattern, access, std::move(handler), options, std::regex(pattern)});
}

void Routes::get(const std::string& pattern, Access access, Handler handler, RouteOptions options) {
  add("GET", pattern, access, std::move(handler), options);
}
void Routes::post(const std::string& pattern, Access access, Handler handler,
                  RouteOptions options) {
  add("POST", pattern, access, std::move(handler), options);
}
void Routes::put(const std::string& pattern, Access access, Handler handler, RouteOptions options) {
  add("PUT", pattern, access, std::move(handler), options);
}
void Routes::del(const std::string& pattern, Access access, Handler handler, RouteOptions options) {
  add("DELETE", pattern, access, std::move(handler), options);
}

const Routes::Route* Routes::find(const std::string& method, const std::string& path) const {
  const std::string& asked = method == "HEAD" ? std::string("GET") : method;
  for (const Route& route : routes_) {
    if (route.method == asked && std::regex_match(path, route.regex)) return &route;
  }
  return nullptr;
}

httplib::Server::Handler Routes::wrap(const Route& route) const {
  ServerContext* context = &context_;
  return [context, access = route.access, handler = route.handler,
          maxBody = route.options.maxBodyBytes](const httplib::Request& request,
                                                httplib::Response& response) {
    try {
      if (request.body.size() > maxBody) throw payloadTooLarge();
      std::optional<CurrentUser> user;
      if (access.needsSession()) {
        user = authenticate(*context, request);
        if (!access.allows(user->role)) throw forbidden();
      }
      Call call(*context, request, response, std::move(user), maxBody);
      handler(call);
    } catch (const HttpError& error) {
      writeJsonError(response, error.status(), error.what(), error.extra());
    } catch (const std::exception& error) {
      std::cerr << "[error] " << request.method << " " << request.path << ": " << error.what()
                << std::endl;
      writeJsonError(response, 500, kServerErrorMessage);
    } catch (...) {
      std::cerr << "[error] " << request.method << " " << request.path << ": unknown exception"
                << std::endl;
      writeJsonError(response, 500, kServerErrorMessage);
    }
  };
}

void Routes::installOn(httplib::Server& server) const {
  // httplib takes the first pattern that matches: literal paths go before
  // patterns with capture groups so that "/api/products/low-stock" is never
  // read as an id.
  std::vector<const Route*> ordered;
  for (const Route& route : routes_) ordered.push_back(&route);
  std::stable_sort(ordered.begin(), ordered.end(), [](const Route* a, const Route* b) {
    const bool aLiteral = a->pattern.find('(') == std::string::npos;
    const bool bLiteral = b->pattern.find('(') == std::string::npos;
    return aLiteral && !bLiteral;
  });
  for (const Route* route : ordered) {
    if (route->method == "GET") server.Get(route->pattern, wrap(*route));
    if (route->method == "POST") server.Post(route->pattern, wrap(*route));
    if (route->method == "PUT") server.Put(route->pattern, wrap(*route));
    if (route->method == "DELETE") server.Delete(route->pattern, wrap(*route));
  }

  server.set_payload_max_length(kLargestBodyBytes);
  // Everything that can be judged from the request line and headers is
  // judged before the body is read. Such a refusal leaves the body unread,
  // so its connection is closed behind the answer.
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        const auto refuse = [&](int status, const std::string& message) {
          writeJsonError(response, status, message);
          markConnectionClose(response);
          return httplib::Server::HandlerResponse::Handled;
        };
        if (const auto refusal = refuseHeaders(request, configuredHost_, anyHost_)) {
          return refuse(refusal->status, refusal->message);
        }
        const std::string length = request.get_header_value("Content-Length");
        const std::size_t declared = length.empty() ? 0 : std::stoull(length);
        const Route* route = find(request.method, request.path);
        const std::size_t maxBody = route ? route->options.maxBodyBytes : kDefaultMaxBodyBytes;
        if (declared > maxBody) return refuse(413, kTooLargeMessage);
        if (route && declared > 0 && !route->options.rawBody &&
            mediaType(request.get_header_value("Content-Type")) != "application/json") {
          return refuse(415, "Send the request body as JSON (Content-Type: application/json).");
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  server.set_logger(closeConnectionAfterAnswer);

  // Answers httplib makes itself (no route, unreadable request, body over the
  // hard limit) become JSON too; answers with a body already are left alone.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (response.status) {
          case 404:
            writeJsonError(response, 404, "Not found.");
            break;
          case 413:
            writeJsonError(response, 413, kTooLargeMessage);
            break;
          case 500:
            writeJsonError(response, 500, kServerErrorMessage);
            break;
          default:
            writeJsonError(response, response.status, "The request could not be read.");
            break;
        }
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_exception_handler(
      [](const httplib::Request& request, httplib::Response& response, std::exception_ptr ep) {
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& error) {
          std::cerr << "[error] " << request.method << " " << request.path << ": " << error.what()
                    << std::endl;
        } catch (...) {
          std::cerr << "[error] " << request.method << " " << request.path << ": unknown exception"
                    << std::endl;
        }
        writeJsonError(response, 500, kServerErrorMessage);
      });
}

}  // namespace orvanta::server
