#include "cloud_address.h"

#include <algorithm>
#include <cctype>

namespace orvanta::server {

namespace {

bool isLoopback(const std::string& host) {
  std::string lower = host;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "localhost" || lower == "::1") return true;
  // 127.0.0.0/8, written as a dotted quad.
  if (lower.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : lower) {
    if (c == '.') {
      ++dots;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return dots == 3;
}

bool validHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

}  // namespace

std::string CloudAddress::origin() const {
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(https ? "https://" : "http://") + shown + ":" + std::to_string(port);
}

std::optional<CloudAddress> parseCloudAddress(const std::string& text, std::string& problem) {
  const auto refuse = [&problem](const std::string& message) {
    problem = message;
    return std::nullopt;
  };
  const std::string shape =
      "The cloud address must look like https://cloud.example.com (optionally with a port and "
      "path).";
  CloudAddress address;
  std::string rest;
  if (text.rfind("https://", 0) == 0) {
    rest = text.substr(8);
  } else if (text.rfind("http://", 0) == 0) {
    address.https = false;
    address.port = 80;
    rest = text.substr(7);
  } else {
    return refuse(shape);
  }
  const std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  if (path.find_first_of("?#") != std::string::npos || authority.find('@') != std::string::npos) {
    return refuse(shape);
  }
  for (char c : path) {
    if (std::isspace(static_cast<unsigned char>(c)) ||
        std::iscntrl(static_cast<unsigned char>(c))) {
      return refuse(shape);
    }
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  address.basePath = path;

  std::string portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return refuse(shape);
    address.host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return refuse(shape);
      portText = after.substr(1);
    }
    for (char c : address.host) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        return refuse(shape);
      }
    }
  } else {
    const std::size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
    if (!std::all_of(address.host.begin(), address.host.end(), validHostChar)) {
      return refuse(shape);
    }
  }
  if (address.host.empty()) return refuse(shape);
  if (!portText.empty() || authority.back() == ':') {
    if (portText.empty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
      return refuse(shape);
    }
    address.port = std::stoi(portText);
    if (address.port < 1 || address.port > 65535) return refuse(shape);
  }
  if (!address.https && !isLoopback(address.host)) {
    return refuse(
        "The cloud address must use https://; plain http:// is only allowed to this computer "
        "(localhost).");
  }
  return address;
}

}  // namespace orvanta::server
