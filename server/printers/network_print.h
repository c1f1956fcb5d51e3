#pragma once

#include <chrono>
#include <string>

namespace orvanta::server::printers {

// Opens TCP to host:port, writes every byte and closes. The connection and the writing each get
// at most `limit`. Answers false when the printer could not be reached or stopped taking bytes.
bool sendRawToNetworkPrinter(const std::string& host, int port, const std::string& bytes,
                             std::chrono::milliseconds limit);

}  // namespace orvanta::server::printers
