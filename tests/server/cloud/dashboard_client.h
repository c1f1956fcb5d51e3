#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "test_server.h"

#include <string>

namespace orvanta::test {

// One browser's worth of the dashboard: it keeps the session cookie the cloud sets and sends the
// CSRF token it was given, as the page's script does.
class DashboardClient {
 public:
  explicit DashboardClient(const TestServer& cloud) : client_(cloud.client()) {}

  struct Answer {
    int status = 0;
    httplib::Headers headers;
    std::string body;
    nlohmann::json json;
    std::string header(const std::string& name) const {
      const auto found = headers.find(name);
      return found == headers.end() ? "" : found->second;
    }
  };

  Answer signIn(const std::string& email, const std::string& password) {
    Answer answer = post("/api/dashboard/sign-in", {{"email", email}, {"password", password}});
    const std::string cookie = answer.header("Set-Cookie");
    if (answer.status == 200) {
      cookie_ = cookie.substr(0, cookie.find(';'));
      csrf_ = answer.json.value("csrfToken", "");
    }
    return answer;
  }

  Answer get(const std::string& path) {
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    return read(client_->Get(path.c_str(), headers));
  }

  // A change, with the session's CSRF token unless another is given.
  Answer post(const std::string& path, const nlohmann::json& body,
              const std::string* csrf = nullptr) {
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    const std::string token = csrf != nullptr ? *csrf : csrf_;
    if (!token.empty()) headers.emplace("X-CSRF-Token", token);
    return read(client_->Post(path.c_str(), headers, body.dump(), "application/json"));
  }

  // "orvanta_dashboard=<token>", as the browser sends it back.
  const std::string& cookie() const { return cookie_; }
  void setCookie(std::string cookie) { cookie_ = std::move(cookie); }
  const std::string& csrf() const { return csrf_; }

 private:
  static Answer read(const httplib::Result& result) {
    Answer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.headers = result->headers;
    answer.body = result->body;
    answer.json = nlohmann::json::parse(result->body, nullptr, false);
    if (answer.json.is_discarded()) answer.json = nullptr;
    return answer;
  }

  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
  std::string csrf_;
};

}  // namespace orvanta::test
