#include <orvanta_server/http_guard.h>
#include <orvanta_server/json_body.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace orvanta::server {

namespace {

constexpr const char* kCloseMarker = "close";
constexpr std::size_t kLargestDrainBytes = 64u * 1024 * 1024;

bool isLoopbackAddress(const std::string& name) {
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// The port of a socket address, or -1.
int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// httplib does not hand the socket to its handlers; the connection is the
// one socket of this process with the request's local and remote ports.
int socketOf(const httplib::Request& request) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
      continue;
    }
    if (portOf(local) == request.local_port && portOf(peer) == request.remote_port) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(fds);
  return found;
}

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
  if (name == "localhost" || isLoopbackAddress(name)) return true;
  return !configuredHost.empty() && name == lowerAscii(configuredHost);
}

std::string mediaType(const std::string& contentType) {
  return lowerAscii(trim(contentType.substr(0, contentType.find(';'))));
}

std::optional<Refusal> refuseHeaders(const httplib::Request& request,
                                     const std::string& configuredHost) {
  // A page on another site may not reach the till through the browser, not
  // even by renaming itself to a loopback address (DNS rebinding).
  if (request.has_header("Host") &&
      !isAllowedHost(hostName(request.get_header_value("Host")), configuredHost)) {
    return Refusal{403, "This server only answers requests addressed to it by its own name."};
  }
  if (request.has_header("Origin")) {
    const std::string origin = lowerAscii(request.get_header_value("Origin"));
    if (origin != "http://" + lowerAscii(trim(request.get_header_value("Host")))) {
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
  const int fd = socketOf(request);
  if (fd < 0) return;
  // The answer is out: end the sending side, and read (and drop) what the
  // client is still sending for a short while, so that a client busy
  // writing its body gets to read the answer instead of a reset.
  shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::size_t drained = 0;
  char buffer[16384];
  while (drained < kLargestDrainBytes && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 500) <= 0) break;
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  // Then swap the socket for an empty file, so that httplib's next read sees
  // the end instead of whatever came behind this request; httplib closes the
  // stand-in.
  const int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty < 0) {
    shutdown(fd, SHUT_RDWR);
    return;
  }
  dup2(empty, fd);
  close(empty);
}

}  // namespace orvanta::server
