#include "support/loopback_http.h"

#include <chrono>
#include <stdexcept>

namespace test_support {

LoopbackHttp::LoopbackHttp(Handler handler,
                           const std::function<void(httplib::Server&)>& configure) {
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  if (configure) configure(server_);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: no free port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so a server stopped sooner would never end.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttp::~LoopbackHttp() {
  server_.stop();
  thread_.join();
}

QString LoopbackHttp::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

}  // namespace test_support
