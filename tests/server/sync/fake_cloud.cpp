/*
 * Serves the sync route over HTTP or HTTPS from inside the test process: it checks the key,
 * records the batch and answers it. Requests are handled on the server's threads while the test
 * reads from its own, so mutex_ guards the answer and both records.
 */
#include "fake_cloud.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace orvanta::test {

FakeCloud::FakeCloud(std::string key, std::string certFile, std::string keyFile)
    : key_(std::move(key)) {
  if (certFile.empty()) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  }
  server_->Post("/api/cloud/sync", [this](const httplib::Request& request,
                                          httplib::Response& response) {
    // Checked before anything is recorded, so refused requests leave no trace in changes() or
    // batchSizes().
    if (request.get_header_value("Authorization") != "Bearer " + key_) {
      response.status = 401;
      response.set_content(R"({"error":"Unknown sync key."})", "application/json");
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    // A body that is not a JSON object counts as an empty batch: it adds a size of 0 and is still
    // answered.
    const nlohmann::json changes =
        body.is_object() ? body.value("changes", nlohmann::json::array()) : nlohmann::json::array();
    nlohmann::json reply;
    {
      std::lock_guard lock(mutex_);
      for (const auto& change : changes) changes_.push_back(change);
      batchSizes_.push_back(changes.size());
      if (answer_) {
        // Runs with mutex_ held, so an Answer must not call changes(), batchSizes() or
        // answerWith() on this object, which would deadlock.
        reply = answer_(changes);
      } else {
        reply = {{"applied", nlohmann::json::array()}, {"lastSeq", 0}};
        for (const auto& change : changes) {
          reply["applied"].push_back(change["id"]);
          // Ends as the last change's seq, not the highest: 4, 5, 6 gives 6, and an empty batch
          // leaves 0.
          reply["lastSeq"] = change["seq"];
        }
      }
    }
    response.set_content(reply.dump(), "application/json");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeCloud::~FakeCloud() {
  // Makes listen_after_bind() return; without it join() would wait forever.
  server_->stop();
  thread_.join();
}

void FakeCloud::answerWith(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<nlohmann::json> FakeCloud::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

std::vector<std::size_t> FakeCloud::batchSizes() const {
  std::lock_guard lock(mutex_);
  return batchSizes_;
}

int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, so bind() picks a free one and getsockname() reads it
  // back.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  close(fd);  // bound, never listening: connections are refused
  return ntohs(address.sin_port);
}

}  // namespace orvanta::test
