#pragma once

#include <httplib.h>

#include <QString>
#include <functional>
#include <thread>

namespace test_support {

// An HTTP server on 127.0.0.1 and a free port that hands every GET, POST, PUT and DELETE to one
// handler, on threads of its own, until it goes. An owner whose handler reads its other members
// declares this one last, so that it starts after them and stops before them.
class LoopbackHttp {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // `configure` sets the server up before it starts listening. Throws when no port is free.
  explicit LoopbackHttp(Handler handler,
                        const std::function<void(httplib::Server&)>& configure = {});
  ~LoopbackHttp();
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  // "http://127.0.0.1:<port>"
  QString baseUrl() const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace test_support
