#include "support/scripted_server.h"

#include <chrono>
#include <stdexcept>

namespace test_support {

std::string SeenRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

ScriptedServer::ScriptedServer() {
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  server_.set_keep_alive_timeout(1);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted server: no free port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so a server stopped sooner would never end.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
  server_.stop();
  thread_.join();
}

QString ScriptedServer::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port_);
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
