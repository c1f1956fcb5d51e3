#include "support/forwarding_proxy.h"

#include <string>
#include <utility>

namespace test_support {

ForwardingProxy::ForwardingProxy(int serverPort, Hook hook)
    : serverPort_(serverPort),
      hook_(std::move(hook)),
      http_([this](const httplib::Request& request, httplib::Response& response) {
        pass(request, response);
      }) {}

QString ForwardingProxy::baseUrl() const {
  return http_.baseUrl();
}

QStringList ForwardingProxy::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void ForwardingProxy::pass(const httplib::Request& request, httplib::Response& response) {
  {
    std::lock_guard lock(mutex_);
    seen_ << QString::fromStdString(request.method + " " + request.target);
  }
  httplib::Client server("127.0.0.1", serverPort_);
  httplib::Headers headers;
  for (const char* name : {"Authorization", "x-terminal-id", "Idempotency-Key"})
    if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
  const std::string type = request.get_header_value("Content-Type");
  httplib::Result answer =
      request.method == "GET"    ? server.Get(request.target, headers)
      : request.method == "POST" ? server.Post(request.target, headers, request.body, type)
      : request.method == "PUT"  ? server.Put(request.target, headers, request.body, type)
                                 : server.Delete(request.target, headers);
  if (!answer) {
    response.status = 502;
    return;
  }
  response.status = answer->status;
  response.body = answer->body;
  response.set_header("Content-Type", answer->get_header_value("Content-Type"));
  if (hook_) hook_(request, response);
}

void cutOffAfterHeaders(httplib::Response& response) {
  const std::size_t promised = response.body.size();
  const std::string type = response.get_header_value("Content-Type");
  response.body.clear();
  response.headers.erase("Content-Type");
  response.set_content_provider(promised, type,
                                [](size_t, size_t, httplib::DataSink&) { return false; });
}

}  // namespace test_support
