#include <orvanta_server/platform/sockets.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>

namespace orvanta::server::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargestDrainBytes = 64u * 1024 * 1024;
// Handle values are multiples of four, and a server's few hundred handles stay far below this.
constexpr NativeSocket kHighestHandleTried = 1u << 16;

struct AddrInfoDeleter {
  void operator()(addrinfoW* info) const { FreeAddrInfoW(info); }
};

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool setBlocking(SOCKET socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// A non-blocking connect bounded by the deadline.
bool connectWithin(SOCKET socket, const addrinfoW& address, Clock::time_point deadline) {
  if (!setBlocking(socket, false)) return false;
  if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    WSAPOLLFD waiting{socket, POLLOUT, 0};
    // A refused connection shows as POLLERR or POLLHUP, not as writable.
    if (WSAPoll(&waiting, 1, remainingMs(deadline)) <= 0) return false;
    int error = 0;
    int length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
        error != 0 || (waiting.revents & POLLOUT) == 0) {
      return false;
    }
  }
  return setBlocking(socket, true);
}

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

std::wstring wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

bool startSockets() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

void setServerSocketOptions(NativeSocket socket) {
  // SO_EXCLUSIVEADDRUSE, not SO_REUSEADDR: on Windows the latter lets another program take over
  // a port that is in use.
  BOOL yes = TRUE;
  const char* value = reinterpret_cast<const char*>(&yes);
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, value, sizeof yes);
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, value, sizeof yes);
  setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, value, sizeof yes);
}

void widenBacklog(NativeSocket socket) {
  if (socket != kNoSocket) listen(socket, SOMAXCONN);
}

bool isLoopbackAddress(const std::string& text) {
  startSockets();
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

NativeSocket connectTcp(const std::string& host, int port, Clock::time_point deadline) {
  if (!startSockets()) return kNoSocket;
  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfoW* found = nullptr;
  if (GetAddrInfoW(wide(host).c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
    return kNoSocket;
  }
  const std::unique_ptr<addrinfoW, AddrInfoDeleter> addresses(found);
  for (const addrinfoW* address = found; address != nullptr; address = address->ai_next) {
    if (remainingMs(deadline) == 0) return kNoSocket;
    const SOCKET socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (socket == INVALID_SOCKET) continue;
    if (connectWithin(socket, *address, deadline)) return socket;
    closesocket(socket);
  }
  return kNoSocket;
}

bool sendAllAndFinish(NativeSocket socket, const std::string& bytes,
                      std::chrono::milliseconds limit) {
  const DWORD timeout = static_cast<DWORD>(limit.count());
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // Winsock has no SIGPIPE: a closed peer is an error result.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - sent, 1u << 30);
    const int n = send(socket, bytes.data() + sent, static_cast<int>(chunk), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  shutdown(socket, SD_SEND);
  return true;
}

void closeSocket(NativeSocket socket) {
  if (socket != kNoSocket) closesocket(socket);
}

// Winsock keeps no list of a process's sockets to read: the handle values are asked in turn, as
// /proc/self/fd is read on Linux. Anything that is not a socket fails getsockname at once.
NativeSocket findConnection(int localPort, int remotePort) {
  for (NativeSocket handle = 4; handle < kHighestHandleTried; handle += 4) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    int localLength = sizeof local;
    int peerLength = sizeof peer;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
      continue;
    }
    if (portOf(local) == localPort && portOf(peer) == remotePort) return handle;
  }
  return kNoSocket;
}

void finishConnection(NativeSocket socket) {
  shutdown(socket, SD_SEND);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  std::size_t drained = 0;
  char buffer[16384];
  while (drained < kLargestDrainBytes && Clock::now() < deadline) {
    WSAPOLLFD ready{socket, POLLRDNORM, 0};
    if (WSAPoll(&ready, 1, 500) <= 0) break;
    const int n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  // A Windows socket cannot be swapped for an empty file; after a receive shutdown the owner's
  // next read fails instead, which ends the connection the same way.
  shutdown(socket, SD_RECEIVE);
}

}  // namespace orvanta::server::platform
