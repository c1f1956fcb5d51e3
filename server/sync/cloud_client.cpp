/*
 * Posts one batch of changes to the cloud and sorts the outcome into a kind, with a message for
 * the user unless the batch was applied. The client in use is kept in active_ under the mutex, so
 * that cancel, called from another thread, can stop a request that is waiting. Once cancelled, the
 * object stays so, and later pushes return without sending.
 */
#include "cloud_client.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace orvanta::server {

namespace {

constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

std::string unreachable(const std::string& why) {
  return "Couldn't reach the cloud service: " + why + ".";
}

// The texts are clauses without a full stop, since unreachable puts them inside its own sentence.
std::string reasonOf(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "connection refused";
    case httplib::Error::ConnectionTimeout:
      return "the connection timed out";
    case httplib::Error::Read:
    case httplib::Error::Write:
      return "the connection was lost";
    case httplib::Error::SSLConnection:
      return "the secure connection failed";
    case httplib::Error::SSLServerVerification:
      return "its certificate could not be verified";
    case httplib::Error::SSLLoadingCerts:
      return "the trusted certificates could not be loaded";
    case httplib::Error::Canceled:
      return "the server is shutting down";
    default:
      return httplib::to_string(error);
  }
}

}  // namespace

PushAnswer CloudClient::push(const CloudAddress& address, const std::string& syncKey,
                             const std::string& body) {
  auto client = std::make_shared<httplib::Client>(address.origin());
  client->set_connection_timeout(10);
  client->set_read_timeout(120);
  client->set_write_timeout(120);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (address.https) {
    const char* caFile = std::getenv("ORVANTA_CLOUD_CA_FILE");
    client->set_ca_cert_path(caFile != nullptr && *caFile != '\0' ? caFile : kSystemCaFile);
    client->enable_server_certificate_verification(true);
  }
#endif
  {
    // The check and the hand-over share one lock, so a cancel is either seen here or finds the
    // client in active_.
    std::lock_guard lock(mutex_);
    if (cancelled_)
      return {PushAnswer::Kind::Unreachable, {}, unreachable("the server is shutting down")};
    active_ = client;
  }
  const httplib::Headers headers = {{"Authorization", "Bearer " + syncKey}};
  // The mutex is not held during the request; otherwise cancel would have to wait for the very
  // answer it is meant to cut short.
  httplib::Result result =
      client->Post(address.basePath + "/api/cloud/sync", headers, body, "application/json");
  {
    std::lock_guard lock(mutex_);
    active_.reset();
  }

  PushAnswer answer;
  if (!result) {
    answer.kind = PushAnswer::Kind::Unreachable;
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
    if (address.https) {
      answer.message = unreachable("this build has no HTTPS support");
      return answer;
    }
#endif
    answer.message = unreachable(reasonOf(result.error()));
    return answer;
  }
  const int status = result->status;
  if (status == 401 || status == 403) {
    answer.kind = PushAnswer::Kind::Refused;
    answer.message = "The cloud refused this shop's key.";
    return answer;
  }
  // Parsing without exceptions gives a discarded value for a body that isn't JSON; is_object is
  // then false, so a plain text or HTML error page is handled below.
  const nlohmann::json reply = nlohmann::json::parse(result->body, nullptr, false);
  if (status != 200) {
    answer.kind = PushAnswer::Kind::Failed;
    std::string detail;
    if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
      detail = ": " + reply["error"].get<std::string>();
    }
    answer.message =
        "The cloud service refused the changes (HTTP " + std::to_string(status) + ")" + detail;
    // The cloud's own text may already end with a full stop; a message that ends in "(HTTP 500)"
    // gets one here.
    if (answer.message.back() != '.') answer.message += '.';
    return answer;
  }
  if (!reply.is_object() || !reply.contains("applied") || !reply["applied"].is_array()) {
    answer.kind = PushAnswer::Kind::Failed;
    answer.message = "The cloud service gave an answer this server doesn't understand.";
    return answer;
  }
  answer.kind = PushAnswer::Kind::Applied;
  // Only ids the cloud names are passed on, so a caller can tell a partly applied batch from a
  // whole one.
  for (const auto& id : reply["applied"]) {
    if (id.is_string()) answer.applied.push_back(id.get<std::string>());
  }
  return answer;
}

void CloudClient::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (active_) active_->stop();
}

}  // namespace orvanta::server
