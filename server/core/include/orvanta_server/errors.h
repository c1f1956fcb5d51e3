#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace orvanta::server {

// A refusal that reaches the client as {"error": message} (plus any extra
// members) with the given status. Throw it from any handler; the router turns
// it into the answer and rolls back the transaction it was thrown in.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message, nlohmann::json extra = nlohmann::json::object())
      : std::runtime_error(message), status_(status), extra_(std::move(extra)) {}

  int status() const { return status_; }
  const nlohmann::json& extra() const { return extra_; }

 private:
  int status_;
  nlohmann::json extra_;
};

inline constexpr const char* kSessionEndedMessage = "Your session has ended. Please sign in again.";
inline constexpr const char* kForbiddenMessage = "You don't have permission to do that.";
inline constexpr const char* kServerErrorMessage = "Something went wrong on the server.";
inline constexpr const char* kTooLargeMessage = "The request is too large.";

inline HttpError badRequest(const std::string& message) {
  return HttpError(400, message);
}
inline HttpError unauthorized() {
  return HttpError(401, kSessionEndedMessage);
}
inline HttpError forbidden(const std::string& message = kForbiddenMessage) {
  return HttpError(403, message);
}
// notFound("Product") -> 404 "Product not found."
inline HttpError notFound(const std::string& thing) {
  return HttpError(404, thing + " not found.");
}
inline HttpError conflict(const std::string& message) {
  return HttpError(409, message);
}
inline HttpError payloadTooLarge() {
  return HttpError(413, kTooLargeMessage);
}

}  // namespace orvanta::server
