#pragma once

// What the socket files share: sockets.cpp is written once for every platform, its steps made of
// the single calls that sockets_posix.cpp and sockets_windows.cpp implement.

#include <orvanta_server/platform/sockets.h>

#include <chrono>
#include <cstddef>

struct sockaddr_storage;

namespace orvanta::server::platform::calls {

// In sockets.cpp.

// Milliseconds left before the deadline; 0 once it has passed.
int remainingMs(std::chrono::steady_clock::time_point deadline);
// The port of an IPv4 or IPv6 socket address, or -1.
int portOf(const sockaddr_storage& address);

// In sockets_<platform>.cpp.

// No one send waits longer than `limit`.
void setSendTimeout(NativeSocket socket, std::chrono::milliseconds limit);
// Sends the start of the bytes; answers how many went, 0 or less when the peer stopped taking
// them. An interrupted call is made again.
long long sendSome(NativeSocket socket, const char* bytes, std::size_t size);
// Ends the sending side: the peer sees the end of the data.
void stopSending(NativeSocket socket);
// Reads what arrives within `ms`; answers the count, 0 at the end of the stream, less when
// nothing came in time or on error.
long long receiveWithin(NativeSocket socket, char* buffer, std::size_t size, int ms);
// Makes the owner's next read on the socket see the end of the stream; the socket stays open.
void endOwnersReads(NativeSocket socket);

}  // namespace orvanta::server::platform::calls
