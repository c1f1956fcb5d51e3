#include <orvanta_server/auth.h>

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <vector>

namespace orvanta::server {

namespace {

std::string base64Url(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string base64Url(std::string_view text) {
  return base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::optional<std::string> fromBase64Url(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::array<unsigned char, crypto_auth_hmacsha256_BYTES> hmac(const std::string& secret,
                                                             std::string_view message) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

}  // namespace

const char* roleText(Role role) {
  switch (role) {
    case Role::SuperAdmin:
      return "SUPER_ADMIN";
    case Role::Admin:
      return "ADMIN";
    case Role::Supervisor:
      return "SUPERVISOR";
    case Role::DataEntry:
      return "DATA_ENTRY";
    case Role::FrontDesk:
      return "FRONT_DESK";
  }
  return "FRONT_DESK";
}

std::optional<Role> roleFromText(std::string_view text) {
  for (Role role :
       {Role::SuperAdmin, Role::Admin, Role::Supervisor, Role::DataEntry, Role::FrontDesk}) {
    if (text == roleText(role)) return role;
  }
  return std::nullopt;
}

std::string hashPassword(const std::string& password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out.data();
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string signToken(const std::string& secret, const TokenClaims& claims,
                      std::int64_t issuedAtSec) {
  const std::string header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
  const nlohmann::json payload = {
      {"sub", claims.userId}, {"sid", claims.sessionId}, {"iat", issuedAtSec}};
  const std::string signingInput = header + "." + base64Url(payload.dump());
  const auto mac = hmac(secret, signingInput);
  return signingInput + "." + base64Url(mac.data(), mac.size());
}

std::optional<TokenClaims> verifyToken(const std::string& secret, const std::string& token) {
  const auto firstDot = token.find('.');
  if (firstDot == std::string::npos) return std::nullopt;
  const auto secondDot = token.find('.', firstDot + 1);
  if (secondDot == std::string::npos || token.find('.', secondDot + 1) != std::string::npos) {
    return std::nullopt;
  }
  const std::string_view view(token);
  const auto signature = fromBase64Url(view.substr(secondDot + 1));
  if (!signature || signature->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  const auto mac = hmac(secret, view.substr(0, secondDot));
  if (sodium_memcmp(mac.data(), signature->data(), mac.size()) != 0) return std::nullopt;

  const auto header = fromBase64Url(view.substr(0, firstDot));
  const auto payload = fromBase64Url(view.substr(firstDot + 1, secondDot - firstDot - 1));
  if (!header || !payload) return std::nullopt;
  const auto headerJson = nlohmann::json::parse(*header, nullptr, false);
  const auto payloadJson = nlohmann::json::parse(*payload, nullptr, false);
  if (!headerJson.is_object() || headerJson.value("alg", "") != "HS256") return std::nullopt;
  if (!payloadJson.is_object()) return std::nullopt;
  const auto sub = payloadJson.find("sub");
  const auto sid = payloadJson.find("sid");
  if (sub == payloadJson.end() || !sub->is_string() || sid == payloadJson.end() ||
      !sid->is_string()) {
    return std::nullopt;
  }
  return TokenClaims{sub->get<std::string>(), sid->get<std::string>()};
}

}  // namespace orvanta::server
