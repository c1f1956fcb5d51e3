#include <orvanta_server/activity_log.h>
#include <orvanta_server/migrations.h>
#include <orvanta_server/platform/sockets.h>
#include <orvanta_server/platform/stop_requests.h>
#include <orvanta_server/server_main.h>

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::server {

namespace {

constexpr int kDefaultPort = 4100;
constexpr std::size_t kMinSecretLength = 32;
// Each connection holds a worker while it is open, so a few clients that
// stall (or a till's idle keep-alive connections) must leave plenty free for
// the sale being rung up.
constexpr int kWorkerThreads = 128;
// Handlers take one database session at a time; more of them wait briefly.
constexpr std::size_t kDatabaseSessions = 34;

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : fallback;
}

std::optional<DatabaseTarget> databaseTarget() {
  const std::string url = envOr("DATABASE_URL", "");
  if (url.empty()) {
    std::cerr << "DATABASE_URL is not set. Set it to \"file:\" followed by the database path, "
                 "or to a postgresql:// URL."
              << std::endl;
    return std::nullopt;
  }
  try {
    return parseDatabaseUrl(url);
  } catch (const std::invalid_argument& error) {
    std::cerr << error.what() << std::endl;
    return std::nullopt;
  }
}

int runMigrations() {
  const auto target = databaseTarget();
  if (!target) return 1;
  try {
    Database db(*target, 1);
    const int applied = db.exclusive([](soci::session& sql) { return migrate(sql); });
    std::cout << "Applied " << applied << " migration(s); schema is at version "
              << latestSchemaVersion() << "." << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "Migration failed: " << error.what() << std::endl;
    return 1;
  }
}

int addShop(AddCloudShop addCloudShop, const std::string& name) {
  const auto target = databaseTarget();
  if (!target) return 1;
  try {
    Database db(*target, 1);
    db.exclusive([](soci::session& sql) { migrate(sql); });
    Clock clock;
    return addCloudShop(db, clock.nowMs(), name);
  } catch (const std::exception& error) {
    std::cerr << "Could not add the shop: " << error.what() << std::endl;
    return 1;
  }
}

int verifyLog() {
  const auto target = databaseTarget();
  if (!target) return 1;
  try {
    Database db(*target, 1);
    const LogCheck check = db.read([](soci::session& sql) { return verifyActivityLog(sql); });
    if (check.firstBroken) {
      const BrokenLink& broken = *check.firstBroken;
      std::cout << "The activity log is broken at entry " << broken.number << " (id " << broken.id
                << "): " << broken.problem << ". " << check.entries
                << " entries before it are intact." << std::endl;
      return 1;
    }
    std::cout << "The activity log is intact: " << check.entries << " entries." << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "Could not read the activity log: " << error.what() << std::endl;
    return 1;
  }
}

// httplib listens with a backlog of 5: a burst of connections (a till
// reconnecting, or clients that stall) would leave the next ones waiting
// for SYN retries. Its listening socket is widened once bound.
struct ListeningSocket {
  platform::NativeSocket fd = platform::kNoSocket;
  void widenBacklog() const { platform::widenBacklog(fd); }
};

// The certificate chain and private key (PEM files) to serve HTTPS with.
struct TlsFiles {
  std::string certificate;
  std::string key;
};

std::unique_ptr<httplib::Server> newServer(const std::optional<TlsFiles>& tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (tls) return std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
#else
  (void)tls;
#endif
  return std::make_unique<httplib::Server>();
}

std::unique_ptr<httplib::Server> makeServer(const Routes& routes,
                                            const std::shared_ptr<ListeningSocket>& listening,
                                            const std::optional<TlsFiles>& tls) {
  auto server = newServer(tls);
  // An SSL server whose certificate or key could not be loaded is not valid.
  if (!server->is_valid()) return nullptr;
  server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server->set_socket_options([listening](platform::NativeSocket sock) {
    platform::setServerSocketOptions(sock);
    listening->fd = sock;
  });
  // Small answers must not wait for Nagle's algorithm.
  server->set_tcp_nodelay(true);
  // Short timeouts free a stalled client's worker soon; the till's requests
  // arrive whole within milliseconds on loopback.
  server->set_keep_alive_max_count(100);
  server->set_keep_alive_timeout(5);
  server->set_read_timeout(5);
  server->set_write_timeout(10);
  routes.installOn(*server);
  return server;
}

// Both TLS_CERT_FILE and TLS_KEY_FILE, none, or a message saying what is wrong.
std::optional<TlsFiles> tlsFiles(std::string& problem) {
  const std::string certificate = envOr("TLS_CERT_FILE", "");
  const std::string key = envOr("TLS_KEY_FILE", "");
  if (certificate.empty() && key.empty()) return std::nullopt;
  if (certificate.empty() || key.empty()) {
    problem = "Set both TLS_CERT_FILE and TLS_KEY_FILE to serve HTTPS, or neither.";
    return std::nullopt;
  }
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  problem = "This build cannot serve HTTPS; unset TLS_CERT_FILE and TLS_KEY_FILE.";
  return std::nullopt;
#endif
  return TlsFiles{certificate, key};
}

int serve(RegisterRoutes registerRoutes, bool cloudService) {
  const std::string secret = envOr("JWT_SECRET", "");
  if (secret.size() < kMinSecretLength) {
    std::cerr << "JWT_SECRET must be set to a secret of at least " << kMinSecretLength
              << " characters; refusing to start." << std::endl;
    return 1;
  }
  const auto target = databaseTarget();
  if (!target) return 1;

  int port = kDefaultPort;
  const std::string portText = envOr("PORT", "");
  if (!portText.empty()) {
    try {
      std::size_t used = 0;
      port = std::stoi(portText, &used);
      if (used != portText.size() || port < 0 || port > 65535) throw std::out_of_range("port");
    } catch (const std::exception&) {
      std::cerr << "PORT must be a number from 0 to 65535, not \"" << portText << "\"."
                << std::endl;
      return 1;
    }
  }
  const std::string host = envOr("HOST", "");
  std::string tlsProblem;
  const std::optional<TlsFiles> tls = tlsFiles(tlsProblem);
  if (!tlsProblem.empty()) {
    std::cerr << tlsProblem << std::endl;
    return 1;
  }

  // Stop requests are taken by one waiting thread; made before any other
  // thread, including httplib's workers created below.
  platform::StopRequests stopRequests;

  std::unique_ptr<Database> db;
  try {
    db = std::make_unique<Database>(*target, kDatabaseSessions);
    db->exclusive([](soci::session& sql) { migrate(sql); });
  } catch (const std::exception& error) {
    std::cerr << "Could not open the database at " << target->display << ": " << error.what()
              << std::endl;
    return 1;
  }

  Clock clock;
  ServerContext context{*db, clock, secret, cloudService};
  Routes routes(context);
  routes.setConfiguredHost(host);
  if (cloudService) routes.acceptAnyHostName();
  routes.get("/health", Access::open(), [](Call& call) { call.reply({{"status", "ok"}}); });
  registerRoutes(routes);

  // Loopback on both families so that "localhost" answers at once whichever
  // one a client tries first; HOST names a single address instead.
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::string> labels;
  const std::string firstHost = host.empty() ? "127.0.0.1" : host;
  auto listening = std::make_shared<ListeningSocket>();
  servers.push_back(makeServer(routes, listening, tls));
  if (!servers.back()) {
    std::cerr << "Could not load the TLS certificate (TLS_CERT_FILE) or its key (TLS_KEY_FILE)."
              << std::endl;
    return 1;
  }
  int boundPort = port;
  if (port == 0) {
    boundPort = servers.back()->bind_to_any_port(firstHost);
  } else if (!servers.back()->bind_to_port(firstHost, port)) {
    boundPort = -1;
  }
  if (boundPort <= 0) {
    std::cerr << "Could not listen on " << firstHost << ":" << port << "." << std::endl;
    return 1;
  }
  listening->widenBacklog();
  labels.push_back((firstHost.find(':') != std::string::npos ? "[" + firstHost + "]" : firstHost) +
                   ":" + std::to_string(boundPort));
  if (host.empty()) {
    auto v6Listening = std::make_shared<ListeningSocket>();
    auto v6 = makeServer(routes, v6Listening, tls);
    if (v6 && v6->bind_to_port("::1", boundPort)) {
      v6Listening->widenBacklog();
      servers.push_back(std::move(v6));
      labels.push_back("[::1]:" + std::to_string(boundPort));
    } else {
      std::cerr << "IPv6 loopback unavailable; serving on IPv4 only." << std::endl;
    }
  }

  for (const std::string& label : labels) std::cout << "listening on " << label << "\n";
  if (tls) std::cout << "serving HTTPS with the certificate in " << tls->certificate << "\n";
  if (cloudService) std::cout << "running as the cloud service\n";
  std::cout.flush();

  std::thread signalWaiter([&] {
    stopRequests.wait();
    for (auto& server : servers) {
      // stop() does nothing to a server whose listening loop has not begun
      // yet; a signal right after start-up must still stop it.
      for (int i = 0; i < 200 && !server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      server->stop();
    }
  });

  for (auto& task : context.background) task->start();

  std::vector<std::thread> listeners;
  for (std::size_t i = 1; i < servers.size(); ++i) {
    listeners.emplace_back([&, i] { servers[i]->listen_after_bind(); });
  }
  servers.front()->listen_after_bind();
  for (auto& server : servers) server->stop();
  for (auto& listener : listeners) listener.join();
  for (auto it = context.background.rbegin(); it != context.background.rend(); ++it) {
    (*it)->stop();
  }

  // Wake the waiter when the servers stopped for another reason.
  stopRequests.wake();
  signalWaiter.join();
  std::cout << "stopped" << std::endl;
  return 0;
}

}  // namespace

int serverMain(int argc, char** argv, RegisterRoutes registerRoutes, AddCloudShop addCloudShop) {
  if (sodium_init() < 0) {
    std::cerr << "libsodium could not be initialised." << std::endl;
    return 1;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "migrate" && args[1] == "deploy") return runMigrations();
  if (args.size() == 1 && args[0] == "verify-log") return verifyLog();
  if (args.size() == 1 && args[0] == "cloud") return serve(registerRoutes, true);
  if (args.size() == 3 && args[0] == "cloud" && args[1] == "add-shop" && addCloudShop != nullptr) {
    return addShop(addCloudShop, args[2]);
  }
  if (!args.empty()) {
    std::cerr << "usage: orvanta-server [migrate deploy | verify-log | cloud | cloud add-shop NAME]"
              << std::endl;
    return 2;
  }
  return serve(registerRoutes, false);
}

}  // namespace orvanta::server
