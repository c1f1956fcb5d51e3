#include <orvanta_server/platform/sockets.h>

#include "socket_calls.h"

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
using calls::portOf;
using calls::remainingMs;

// Handle values are multiples of four, and a server's few hundred handles stay far below this.
constexpr NativeSocket kHighestHandleTried = 1u << 16;

struct AddrInfoDeleter {
  void operator()(addrinfoW* info) const { FreeAddrInfoW(info); }
};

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

void calls::setSendTimeout(NativeSocket socket, std::chrono::milliseconds limit) {
  const DWORD timeout = static_cast<DWORD>(limit.count());
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
}

// Winsock has no SIGPIPE: a closed peer is an error result.
long long calls::sendSome(NativeSocket socket, const char* bytes, std::size_t size) {
  const std::size_t chunk = std::min<std::size_t>(size, 1u << 30);
  return send(socket, bytes, static_cast<int>(chunk), 0);
}

void calls::stopSending(NativeSocket socket) {
  shutdown(socket, SD_SEND);
}

long long calls::receiveWithin(NativeSocket socket, char* buffer, std::size_t size, int ms) {
  WSAPOLLFD ready{socket, POLLRDNORM, 0};
  if (WSAPoll(&ready, 1, ms) <= 0) return -1;
  return recv(socket, buffer, static_cast<int>(size), 0);
}

// A Windows socket cannot be swapped for an empty file; after a receive shutdown the owner's next
// read fails instead, which ends the connection the same way.
void calls::endOwnersReads(NativeSocket socket) {
  shutdown(socket, SD_RECEIVE);
}

}  // namespace orvanta::server::platform
