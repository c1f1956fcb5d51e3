#pragma once

#include <httplib.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#include "support/loopback_http.h"

namespace test_support {

// Sits between the till and the real server on 127.0.0.1 and a free port, passing every request
// on with the headers the server reads (session, terminal, idempotency key) and recording it.
//
//   ForwardingProxy proxy(till.server().port());
//   AppState state(preferences, proxy.baseUrl());
//
// The hook, when given, runs on the proxy's threads once the server has answered, with that answer
// in `response`, and may change what goes back to the till: a lost answer, say. A request the
// server never answered gets 502 without the hook.
class ForwardingProxy {
 public:
  using Hook = std::function<void(const httplib::Request& request, httplib::Response& response)>;

  explicit ForwardingProxy(int serverPort, Hook hook = {});
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  QString baseUrl() const;
  // "METHOD target" of every request so far, in the order they arrived.
  QStringList seen() const;

 private:
  void pass(const httplib::Request& request, httplib::Response& response);

  int serverPort_;
  Hook hook_;
  mutable std::mutex mutex_;
  QStringList seen_;
  LoopbackHttp http_;  // last: it serves from the members above
};

// Turns `response` into one whose headers promise a body that never comes: the connection closes
// instead, as a dropped connection would after the server did the work.
void cutOffAfterHeaders(httplib::Response& response);

}  // namespace test_support
