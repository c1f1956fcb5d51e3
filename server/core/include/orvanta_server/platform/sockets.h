#pragma once

// TCP steps whose calls differ between BSD sockets (POSIX) and Winsock (Windows).

#include <chrono>
#include <cstdint>
#include <string>

namespace orvanta::server::platform {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;                         // SOCKET
inline constexpr NativeSocket kNoSocket = ~NativeSocket{0};  // INVALID_SOCKET
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
#endif

// Readies the socket library (Winsock wants WSAStartup once per process); safe to call again.
bool startSockets();

// Options of the server's listening sockets: address reuse, no Nagle delay, keep-alive.
void setServerSocketOptions(NativeSocket socket);

// Lets a listening socket queue as many connections as the system allows.
void widenBacklog(NativeSocket socket);

// Whether text is a numeric IPv4 address in 127.0.0.0/8 or the IPv6 loopback address.
bool isLoopbackAddress(const std::string& text);

// A TCP connection to host:port made before the deadline, each address of the host tried in
// turn; kNoSocket when none could be made in time.
NativeSocket connectTcp(const std::string& host, int port,
                        std::chrono::steady_clock::time_point deadline);

// Sends every byte, no send waiting longer than `limit`, then ends the sending side so that the
// peer sees the end of the data. Answers false when the peer stopped taking bytes.
bool sendAllAndFinish(NativeSocket socket, const std::string& bytes,
                      std::chrono::milliseconds limit);

void closeSocket(NativeSocket socket);

// The connected socket of this process with these local and remote ports, or kNoSocket.
NativeSocket findConnection(int localPort, int remotePort);

// Ends a connection whose last answer has been sent: stops sending, reads and drops what the
// client still sends for a short while (so that a client busy writing its body reads the answer
// instead of a reset), then makes the owner's next read see the end of the stream. The socket
// stays open; its owner closes it.
void finishConnection(NativeSocket socket);

}  // namespace orvanta::server::platform
