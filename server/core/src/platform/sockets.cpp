// The socket code that is the same on every platform; the steps use the calls of socket_calls.h.
#include "socket_calls.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace orvanta::server::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargestDrainBytes = 64u * 1024 * 1024;

}  // namespace

// Truncates to whole milliseconds: 0.9 ms left gives 0, which connectTcp takes as expired.
int calls::remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int calls::portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  // Port numbers are not negative, so a socket of another family matches no real port.
  return -1;
}

bool isLoopbackAddress(const std::string& text) {
  startSockets();
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// The limit bounds each send, not the whole transfer. A failure leaves the sending side open;
// empty bytes just end it.
bool sendAllAndFinish(NativeSocket socket, const std::string& bytes,
                      std::chrono::milliseconds limit) {
  calls::setSendTimeout(socket, limit);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const long long n = calls::sendSome(socket, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  calls::stopSending(socket);
  return true;
}

// Closing a TCP socket with unread input can cause a reset that destroys the answer in flight, so
// input is drained first. Silence of 500 ms ends the loop early; a read begun just before the
// deadline can stretch it to about 3.5 seconds.
void finishConnection(NativeSocket socket) {
  calls::stopSending(socket);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  std::size_t drained = 0;
  char buffer[16384];
  while (drained < kLargestDrainBytes && Clock::now() < deadline) {
    const long long n = calls::receiveWithin(socket, buffer, sizeof buffer, 500);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  calls::endOwnersReads(socket);
}

}  // namespace orvanta::server::platform
