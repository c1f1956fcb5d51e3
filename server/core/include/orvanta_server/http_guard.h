#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace orvanta::server {

// Checks on a request's line and headers, before its body is read: what a web
// page, a confused proxy or a hostile client on the network could send.

// The host part of a Host header ("localhost:4100" -> "localhost",
// "[::1]:4100" -> "::1"), lower-cased.
std::string hostName(const std::string& hostHeader);

// True for "localhost", 127.0.0.0/8 and ::1, and for configuredHost.
bool isAllowedHost(const std::string& name, const std::string& configuredHost);

// The refusal (status, message) for a request that must not be served, or
// none. A refused request is answered without reading its body, so the
// connection must be closed after the answer (see closeConnectionAfterAnswer).
struct Refusal {
  int status;
  std::string message;
};
// anyHost accepts every Host name (a public service reached by its own domain name).
std::optional<Refusal> refuseHeaders(const httplib::Request& request,
                                     const std::string& configuredHost, bool anyHost = false);

// Marks an answer so that the connection it goes out on is closed once it is
// written; installOn's logger does the closing.
void markConnectionClose(httplib::Response& response);
// Closes the connection of an answer marked above, after it was written: any
// bytes the client sent behind it are never read as another request.
void closeConnectionAfterAnswer(const httplib::Request& request, const httplib::Response& response);

// The media type of a Content-Type value, lower-cased, without parameters.
std::string mediaType(const std::string& contentType);

}  // namespace orvanta::server
