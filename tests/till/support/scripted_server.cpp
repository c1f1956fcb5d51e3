#include "support/scripted_server.h"

namespace test_support {

std::string SeenRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

ScriptedServer::ScriptedServer()
    : http_([this](const httplib::Request& request,
                   httplib::Response& response) { handle(request, response); },
            [](httplib::Server& server) { server.set_keep_alive_timeout(1); }) {}

QString ScriptedServer::baseUrl() const {
  return http_.baseUrl();
}

void ScriptedServer::script(const std::string& method, const std::string& path,
                            ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  replies_[{method, path}] = std::move(reply);
}

std::vector<SeenRequest> ScriptedServer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

SeenRequest ScriptedServer::last() const {
  std::lock_guard lock(mutex_);
  return seen_.empty() ? SeenRequest{} : seen_.back();
}

void ScriptedServer::forget() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

void ScriptedServer::handle(const httplib::Request& request, httplib::Response& response) {
  ScriptedReply reply;
  {
    std::lock_guard lock(mutex_);
    seen_.push_back({request.method, request.path, request.target, request.body, request.headers});
    const auto it = replies_.find({request.method, request.path});
    if (it != replies_.end()) reply = it->second;
  }
  response.status = reply.status;
  response.body = reply.body;
  if (!reply.contentType.empty()) response.set_header("Content-Type", reply.contentType);
}

}  // namespace test_support
