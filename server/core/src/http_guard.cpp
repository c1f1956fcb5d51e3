#include <orvanta_server/http_guard.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/platform/sockets.h>

namespace orvanta::server {

namespace {
constexpr const char* kCloseMarker = "close";
}  // namespace

std::string hostName(const std::string& hostHeader) {
  std::string host = trim(hostHeader);
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  return lowerAscii(host);
}

bool isAllowedHost(const std::string& name, const std::string& configuredHost) {
  if (name == "localhost" || platform::isLoopbackAddress(name)) return true;
  return !configuredHost.empty() && name == lowerAscii(configuredHost);
}

std::string mediaType(const std::string& contentType) {
  return lowerAscii(trim(contentType.substr(0, contentType.find(';'))));
}

std::optional<Refusal> refuseHeaders(const httplib::Request& request,
                                     const std::string& configuredHost, bool anyHost) {
  // A page on another site may not reach the till through the browser, not
  // even by renaming itself to a loopback address (DNS rebinding).
  if (!anyHost && request.has_header("Host") &&
      !isAllowedHost(hostName(request.get_header_value("Host")), configuredHost)) {
    return Refusal{403, "This server only answers requests addressed to it by its own name."};
  }
  if (request.has_header("Origin")) {
    const std::string origin = lowerAscii(request.get_header_value("Origin"));
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    const char* scheme = request.ssl != nullptr ? "https://" : "http://";
#else
    const char* scheme = "http://";
#endif
    if (origin != scheme + lowerAscii(trim(request.get_header_value("Host")))) {
      return Refusal{403, "Requests from web pages are not accepted."};
    }
  }
  if (request.has_header("Transfer-Encoding")) {
    return Refusal{400, "Send the request body with a Content-Length."};
  }
  if (request.has_header("Content-Length")) {
    const std::string length = trim(request.get_header_value("Content-Length"));
    if (length.empty() || length.size() > 19 ||
        length.find_first_not_of("0123456789") != std::string::npos) {
      return Refusal{length.size() > 19 ? 413 : 400, length.size() > 19
                                                         ? "The request is too large."
                                                         : "The Content-Length can't be read."};
    }
    // A body on a request that has none would otherwise be read as the
    // next request on the connection.
    const bool bodiless =
        request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
    if (bodiless && std::stoull(length) > 0) {
      return Refusal{400, "A " + request.method + " request can't carry a body."};
    }
  }
  return std::nullopt;
}

void markConnectionClose(httplib::Response& response) {
  response.set_header("Connection", kCloseMarker);
}

void closeConnectionAfterAnswer(const httplib::Request& request,
                                const httplib::Response& response) {
  if (response.get_header_value("Connection") != kCloseMarker) return;
  // httplib closes by itself when the client asked for it.
  if (lowerAscii(request.get_header_value("Connection")) == "close") return;
  // httplib does not hand the socket to its handlers; the connection is the
  // one socket of this process with the request's local and remote ports.
  const platform::NativeSocket socket =
      platform::findConnection(request.local_port, request.remote_port);
  if (socket != platform::kNoSocket) platform::finishConnection(socket);
}

}  // namespace orvanta::server
