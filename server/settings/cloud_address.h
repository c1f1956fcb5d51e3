#pragma once

#include <optional>
#include <string>

namespace orvanta::server {

// The cloud service's address as the settings keep it: "https://host[:port][/base]", or
// "http://..." for a loopback host only (a cloud on the same machine), since plain HTTP would
// carry the shop's sync key and data in the clear.
struct CloudAddress {
  bool https = true;
  std::string host;  // without brackets for IPv6
  int port = 443;
  std::string basePath;  // "" or "/segment..." without a trailing slash

  // "scheme://host:port" as cpp-httplib's client takes it.
  std::string origin() const;
};

// Reads an address; nullopt with `problem` set to a message for the user when it is not one.
std::optional<CloudAddress> parseCloudAddress(const std::string& text, std::string& problem);

}  // namespace orvanta::server
