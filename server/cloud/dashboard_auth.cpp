#include "dashboard_auth.h"

#include <orvanta_server/json_body.h>

#include <sodium.h>

namespace orvanta::server::cloud {

std::string sessionCookie(const std::string& token, bool secure) {
  std::string cookie =
      std::string(kSessionCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/";
  if (token.empty()) cookie += "; Max-Age=0";
  if (secure) cookie += "; Secure";
  return cookie;
}

std::string sessionToken(const httplib::Request& request) {
  const std::string wanted = std::string(kSessionCookie) + "=";
  // Several Cookie headers may arrive (HTTP/2 proxies split them); each is "a=1; b=2".
  const std::size_t headers = request.get_header_value_count("Cookie");
  for (std::size_t h = 0; h < headers; ++h) {
    const std::string header = request.get_header_value("Cookie", h);
    std::size_t start = 0;
    while (start <= header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      const std::string part = trim(header.substr(start, end - start));
      if (part.compare(0, wanted.size(), wanted) == 0) return part.substr(wanted.size());
      start = end + 1;
    }
  }
  return "";
}

bool mayUseDashboard(Role role) {
  return role == Role::SuperAdmin || role == Role::Admin;
}

CurrentUser dashboardUser(Call& call) {
  const std::string token = sessionToken(call.request());
  if (token.empty()) throw unauthorized();
  CurrentUser user = authenticateToken(call.context(), token);
  if (!mayUseDashboard(user.role)) throw forbidden();
  return user;
}

std::string csrfToken(const std::string& secret, const std::string& sessionId) {
  unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
  crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(secret.data()),
                     secret.size(), nullptr, 0);
  const std::string message = "dashboard-csrf:" + sessionId;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key);
  sodium_memzero(key, sizeof key);
  char text[sodium_base64_ENCODED_LEN(sizeof mac, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, mac, sizeof mac, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

void requireCsrf(Call& call, const CurrentUser& user) {
  const std::string sent = call.request().get_header_value(kCsrfHeader);
  const std::string expected = csrfToken(call.context().jwtSecret, user.sessionId);
  if (sent.size() != expected.size() ||
      sodium_memcmp(sent.data(), expected.data(), expected.size()) != 0) {
    throw forbidden("This page is out of date. Reload it and try again.");
  }
}

}  // namespace orvanta::server::cloud
