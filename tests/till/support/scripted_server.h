#pragma once

#include <httplib.h>

#include <QString>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_http.h"

namespace test_support {

// One request as the server received it. `target` is the raw request target (path and query,
// still percent-encoded); `path` is httplib's decoded path.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string target;
  std::string body;
  httplib::Headers headers;

  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const;
};

// What the server answers to one method and decoded path. An empty content type sends no
// Content-Type header at all.
struct ScriptedReply {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
};

// A backend stand-in on 127.0.0.1 and a free port. Every request is recorded; requests nobody
// scripted are answered 200 with {}.
class ScriptedServer {
 public:
  ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  QString baseUrl() const;
  void script(const std::string& method, const std::string& path, ScriptedReply reply);
  std::vector<SeenRequest> seen() const;
  // The most recent request; an empty record when none arrived.
  SeenRequest last() const;
  void forget();

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, ScriptedReply> replies_;
  std::vector<SeenRequest> seen_;
  LoopbackHttp http_;  // last: it serves from the members above
};

}  // namespace test_support
