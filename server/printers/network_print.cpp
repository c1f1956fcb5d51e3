#include "network_print.h"

#include <orvanta_server/platform/sockets.h>

namespace orvanta::server::printers {

bool sendRawToNetworkPrinter(const std::string& host, int port, const std::string& bytes,
                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const platform::NativeSocket socket = platform::connectTcp(host, port, deadline);
  if (socket == platform::kNoSocket) return false;
  // Ending the sending side tells the printer the job is complete before the close.
  const bool sent = platform::sendAllAndFinish(socket, bytes, limit);
  platform::closeSocket(socket);
  return sent;
}

}  // namespace orvanta::server::printers
