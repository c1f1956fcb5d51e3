#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace orvanta::test {

// A plain TCP connection to the server, for requests no HTTP client would
// send: bodies on GET, stalled headers, bytes queued behind a request.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("could not connect");
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed its side.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // Everything that arrives until the server closes the connection or
  // nothing more comes for `quietMs`; closed() tells which.
  std::string readAll(int quietMs) {
    std::string received;
    char buffer[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return received;
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        return received;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  bool closed() const { return closed_; }

  // One whole answer (headers and a Content-Length body), or what came
  // before the server closed or went quiet for `quietMs`.
  std::string readAnswer(int quietMs) {
    std::string received;
    char buffer[4096];
    for (;;) {
      const auto headerEnd = received.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const auto at = received.find("Content-Length: ");
        const std::size_t length =
            at == std::string::npos || at > headerEnd ? 0 : std::stoul(received.substr(at + 16));
        if (received.size() >= headerEnd + 4 + length) return received;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return received;
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        return received;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace orvanta::test
