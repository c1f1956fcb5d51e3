/*
 * Opens, tunes, finds and closes TCP sockets with POSIX calls, and supplies the single steps from
 * which sendAllAndFinish and finishConnection are built. Outgoing connections try each resolved
 * address in turn under one shared deadline. A connection whose descriptor the caller does not
 * hold can be looked up by its two ports, since descriptors are plain numbers valid throughout the
 * process.
 */
#include <orvanta_server/platform/sockets.h>

#include "socket_calls.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace orvanta::server::platform {

namespace {

using Clock = std::chrono::steady_clock;
using calls::portOf;
using calls::remainingMs;

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// A non-blocking connect bounded by the deadline.
bool connectWithin(int fd, const addrinfo& address, Clock::time_point deadline) {
  // The original flags are put back at the end, so a connected socket is handed over in the mode
  // it was created in.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd waiting{fd, POLLOUT, 0};
    int ready = 0;
    do {
      // The time left is worked out anew after each interruption, so repeated signals cannot
      // prolong the wait.
      ready = poll(&waiting, 1, remainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    int error = 0;
    socklen_t length = sizeof(error);
    // A refused connection also wakes poll; only SO_ERROR tells it from a successful one.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  return fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

bool startSockets() {
  return true;
}

void setServerSocketOptions(NativeSocket socket) {
  int yes = 1;
  // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Accepted sockets inherit the option from the listening one on Linux.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof yes);
}

void widenBacklog(NativeSocket socket) {
  // Calling listen again on a listening socket just changes the length of its queue.
  if (socket >= 0) listen(socket, SOMAXCONN);
}

NativeSocket connectTcp(const std::string& host, int port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return kNoSocket;
  }
  // Frees the whole list on every return below, so the loop may walk it through the raw pointer.
  const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    if (remainingMs(deadline) == 0) return kNoSocket;
    const int fd = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    // A family this machine lacks, such as IPv6, must not stop the remaining addresses from being
    // tried.
    if (fd < 0) continue;
    if (connectWithin(fd, *address, deadline)) return fd;
    close(fd);
  }
  return kNoSocket;
}

void closeSocket(NativeSocket socket) {
  if (socket >= 0) close(socket);
}

// Every open descriptor of the process is listed in /proc/self/fd.
NativeSocket findConnection(int localPort, int remotePort) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return kNoSocket;
  int found = kNoSocket;
  while (dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", where strtol consumes nothing; "12" is consumed whole and gives
    // descriptor 12.
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    // Plain files fail the first call and listening sockets the second, so only connected sockets
    // reach the port comparison.
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
      continue;
    }
    if (portOf(local) == localPort && portOf(peer) == remotePort) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(fds);
  return found;
}

void calls::setSendTimeout(NativeSocket socket, std::chrono::milliseconds limit) {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
  // The remainder becomes microseconds: 2500 ms gives 2 s and 500000 us.
  timeout.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

long long calls::sendSome(NativeSocket socket, const char* bytes, std::size_t size) {
  ssize_t n = 0;
  do {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE instead of returning an
    // error.
    n = send(socket, bytes, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void calls::stopSending(NativeSocket socket) {
  shutdown(socket, SHUT_WR);
}

long long calls::receiveWithin(NativeSocket socket, char* buffer, std::size_t size, int ms) {
  pollfd ready{socket, POLLIN, 0};
  if (poll(&ready, 1, ms) <= 0) return -1;
  // Readiness can be gone by the time of the read; MSG_DONTWAIT then gives an error rather than
  // blocking past ms.
  return recv(socket, buffer, size, MSG_DONTWAIT);
}

// Swaps the socket for an empty file, so that the owner's next read sees the end instead of
// whatever came behind the answered request; the owner closes the stand-in.
void calls::endOwnersReads(NativeSocket socket) {
  const int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty < 0) {
    shutdown(socket, SHUT_RDWR);
    return;
  }
  // dup2 closes the old socket and reuses its number in one step, so no other thread can be given
  // that number in between.
  dup2(empty, socket);
  close(empty);
}

}  // namespace orvanta::server::platform
