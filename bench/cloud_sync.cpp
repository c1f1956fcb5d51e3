// Cloud sync under load: how fast the cloud (on a private PostgreSQL cluster) takes the pending
// sales of eight shops pushing at once, and how long one shop with a long backlog takes to
// catch up.
//
//   cloud_sync [sales per shop] [backlog] [rounds]        default: 1000 10000 3
//
// Shops are real servers on SQLite files, the cloud a real `orvanta-server cloud`. Sales are made
// through the API before a shop is paired, so they wait in its outbox; each round then pairs
// every shop with a new shop record of the cloud, marks its whole outbox pending again and times
// "Sync now" until it answers with nothing pending; the floors are measured in the same round,
// before the figures in every other round. A first round, not counted, passes through a recorder
// that keeps the request bodies for the floors.

#include "private_postgres.h"
#include "sql_file.h"
#include "test_server.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using orvanta::test::addCloudShop;
using orvanta::test::CloudShop;
using orvanta::test::Reply;
using orvanta::test::TestServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kShops = 8;
constexpr int kProducts = 20;
constexpr int kLinesPerSale = 3;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Keeps the bodies of the pushes it passes on to the cloud, by sync key.
class Recorder {
 public:
  explicit Recorder(int cloudPort) {
    server_.Post("/api/cloud/sync",
                 [this, cloudPort](const httplib::Request& request, httplib::Response& response) {
                   const std::string auth = request.get_header_value("Authorization");
                   {
                     std::lock_guard lock(mutex_);
                     bodies_[auth].push_back(request.body);
                   }
                   httplib::Client cloud("127.0.0.1", cloudPort);
                   cloud.set_read_timeout(600);
                   const auto answer = cloud.Post("/api/cloud/sync", {{"Authorization", auth}},
                                                  request.body, "application/json");
                   if (!answer) {
                     response.status = 502;
                     return;
                   }
                   response.status = answer->status;
                   response.set_content(answer->body, "application/json");
                 });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~Recorder() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> bodiesFor(const std::string& key) {
    std::lock_guard lock(mutex_);
    return bodies_["Bearer " + key];
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> bodies_;
};

// A shop's server on SQLite with a few products, selling through the API.
class Shop {
 public:
  explicit Shop(const std::string& name)
      : name_(name), server_({}, {}, orvanta::test::TestDatabase::Sqlite) {
    owner_ = server_.setupAndLogin().token;
    for (int i = 0; i < kProducts; ++i) {
      const Reply made = server_.post("/api/products",
                                      {{"name", "Product " + std::to_string(i)},
                                       {"sellingPrice", 100 + i},
                                       {"stockQty", 10'000'000},
                                       {"unlimitedStock", false}},
                                      owner_);
      if (made.status != 201) throw std::runtime_error("product: " + made.body);
      products_.push_back(made.json["product"]["id"]);
    }
  }

  // Makes `count` sales from `clients` tills at once.
  void sell(int count, int clients) {
    std::atomic<int> left{count};
    std::atomic<int> failed{0};
    std::vector<std::thread> tills;
    for (int c = 0; c < clients; ++c) {
      tills.emplace_back([&, c] {
        auto client = server_.client();
        client->set_tcp_nodelay(true);
        const httplib::Headers headers = {{"Authorization", "Bearer " + owner_},
                                          {"x-terminal-id", "till-" + std::to_string(c)}};
        std::mt19937 random(static_cast<unsigned>(7 + c));
        while (left.fetch_sub(1) > 0) {
          json items = json::array();
          for (int i = 0; i < kLinesPerSale; ++i) {
            items.push_back({{"productId", products_[random() % products_.size()]},
                             {"quantity", 1 + random() % 3}});
          }
          const std::string body = json{{"items", items}, {"paymentMethod", "CARD"}}.dump();
          const auto sold = client->Post("/api/sales", headers, body, "application/json");
          if (!sold || sold->status != 201) ++failed;
        }
      });
    }
    for (auto& till : tills) till.join();
    if (failed > 0) throw std::runtime_error(std::to_string(failed.load()) + " sales failed");
  }

  // Pairs the shop with a new shop record of the cloud and marks its whole outbox pending, as if
  // nothing had ever been sent.
  CloudShop pairAfresh(const TestServer& cloud, const std::string& cloudUrl) {
    const CloudShop pairing = addCloudShop(cloud, name_);
    const auto reset =
        orvanta::test::runSql(server_.dbPath(), "UPDATE sync_outbox SET sent_ms = NULL");
    if (!reset.error.empty()) throw std::runtime_error("outbox reset: " + reset.error);
    const Reply paired = server_.put(
        "/api/settings", {{"cloudApiUrl", cloudUrl}, {"cloudSyncKey", pairing.key}}, owner_);
    if (paired.status != 200) throw std::runtime_error("pairing: " + paired.body);
    return pairing;
  }

  // "Sync now"; throws unless it answers that everything was pushed.
  void syncNow() const {
    auto client = server_.client();
    client->set_read_timeout(1200);
    const auto synced =
        client->Post("/api/settings/sync-now", {{"Authorization", "Bearer " + owner_}}, "{}",
                     "application/json");
    if (!synced || synced->status != 200) {
      throw std::runtime_error("sync now: " + (synced ? synced->body : std::string("no answer")));
    }
  }

  int changes() const {
    return std::stoi(
        orvanta::test::runSql(server_.dbPath(), "SELECT COUNT(*) FROM sync_outbox").value);
  }
  int pending() const {
    return std::stoi(orvanta::test::runSql(server_.dbPath(),
                                           "SELECT COUNT(*) FROM sync_outbox WHERE sent_ms IS NULL")
                         .value);
  }

 private:
  std::string name_;
  TestServer server_;
  std::string owner_;
  std::vector<std::string> products_;
};

class PgConnection {
 public:
  explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      throw std::runtime_error(std::string("postgres: ") + PQerrorMessage(conn_));
    }
  }
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  void exec(const char* sql, const std::vector<const char*>& params = {}) {
    PGresult* result = PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr,
                                    params.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error("postgres: " + message);
    }
  }

 private:
  PGconn* conn_;
};

// The floor of the cloud's ingest: the same request bodies stored in the cloud's PostgreSQL as
// one row per change (its JSON text), one INSERT and one commit per body, each shop's bodies in
// order on a connection of its own, all shops at once.
double storageFloorSeconds(const std::string& url,
                           const std::vector<std::vector<std::string>>& bodiesByShop) {
  {
    PgConnection setup(url);
    setup.exec("SET client_min_messages = warning");
    setup.exec("CREATE TABLE IF NOT EXISTS floor_changes (shop INT, change_id TEXT, body TEXT)");
    setup.exec("TRUNCATE floor_changes");
  }
  std::vector<std::unique_ptr<PgConnection>> connections;
  for (std::size_t i = 0; i < bodiesByShop.size(); ++i) {
    connections.push_back(std::make_unique<PgConnection>(url));
  }
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bodiesByShop.size(); ++i) {
    threads.emplace_back([&, i] {
      const std::string shop = std::to_string(i);
      for (const std::string& body : bodiesByShop[i]) {
        connections[i]->exec(
            "INSERT INTO floor_changes (shop, change_id, body) "
            "SELECT $1::int, c->>'id', c::text FROM json_array_elements($2::json->'changes') c",
            {shop.c_str(), body.c_str()});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return secondsSince(start);
}

// The floor of a catch-up: the shop's own request bodies posted to the cloud one after another,
// as the shop sends them, under the key of a new shop record.
double rawPostSeconds(const TestServer& cloud, const std::vector<std::string>& bodies,
                      const std::string& name) {
  const CloudShop pairing = addCloudShop(cloud, name);
  httplib::Client client("127.0.0.1", cloud.port());
  client.set_read_timeout(600);
  const httplib::Headers headers = {{"Authorization", "Bearer " + pairing.key}};
  const auto start = Clock::now();
  for (const std::string& body : bodies) {
    const auto answer = client.Post("/api/cloud/sync", headers, body, "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("raw post refused");
  }
  return secondsSince(start);
}

int cloudSales(const TestServer& cloud, const std::string& shopId) {
  const auto counted = orvanta::test::runPostgresSql(
      cloud.dbPath(), "SELECT COUNT(*) FROM cloud_sales WHERE shop_id = '" + shopId + "'");
  if (!counted.error.empty()) throw std::runtime_error(counted.error);
  return std::stoi(counted.value);
}

void run(int salesPerShop, int backlog, int rounds) {
  setenv("ORVANTA_TEST_DATABASE", "postgresql", 1);
  std::printf("cloud_sync: %d shops x %d sales at once; one shop with %d; %d rounds\n", kShops,
              salesPerShop, backlog, rounds);
  TestServer cloud({}, {"cloud"});
  const std::string cloudUrl = "http://127.0.0.1:" + std::to_string(cloud.port());

  auto started = Clock::now();
  std::vector<std::unique_ptr<Shop>> shops;
  for (int i = 0; i < kShops; ++i) {
    shops.push_back(std::make_unique<Shop>("Shop " + std::to_string(i + 1)));
  }
  Shop behind("Backlog shop");
  {
    std::vector<std::thread> selling;
    for (auto& shop : shops) {
      selling.emplace_back([&, s = shop.get()] { s->sell(salesPerShop, 1); });
    }
    for (auto& thread : selling) thread.join();
  }
  behind.sell(backlog, 4);
  int shopChanges = 0;
  for (const auto& shop : shops) shopChanges += shop->changes();
  std::printf("  made the sales in %.1f s: %d changes in the 8 outboxes, %d in the backlog\n",
              secondsSince(started), shopChanges, behind.changes());

  // Each round: 8 shops at once, the storage floor, one catch-up, the raw-post floor.
  std::vector<double> ingest, storage, catchUp, rawPost;
  std::vector<std::vector<std::string>> ingestBodies(kShops);
  std::vector<std::string> backlogBodies;
  for (int round = 0; round <= rounds; ++round) {
    const bool warmUp = round == 0;
    std::unique_ptr<Recorder> recorder;
    if (warmUp) recorder = std::make_unique<Recorder>(cloud.port());
    const std::string target = warmUp ? recorder->url() : cloudUrl;

    // The floors go first in every other round, so that neither side always meets the cloud's
    // tables the larger.
    double storageSeconds = 0;
    double rawSeconds = 0;
    const auto measureFloors = [&] {
      storageSeconds = storageFloorSeconds(cloud.dbPath(), ingestBodies);
      rawSeconds = rawPostSeconds(cloud, backlogBodies, "Raw post");
    };
    if (!warmUp && round % 2 == 0) measureFloors();

    std::vector<CloudShop> pairings;
    for (auto& shop : shops) pairings.push_back(shop->pairAfresh(cloud, target));
    started = Clock::now();
    std::vector<std::thread> pushes;
    std::atomic<int> failures{0};
    for (auto& shop : shops) {
      pushes.emplace_back([&, s = shop.get()] {
        try {
          s->syncNow();
        } catch (const std::exception& error) {
          std::fprintf(stderr, "  %s\n", error.what());
          ++failures;
        }
      });
    }
    for (auto& thread : pushes) thread.join();
    const double ingestSeconds = secondsSince(started);
    for (int i = 0; i < kShops; ++i) {
      if (cloudSales(cloud, pairings[i].id) != salesPerShop || shops[i]->pending() != 0) {
        ++failures;
      }
    }
    if (failures > 0) throw std::runtime_error("the eight shops' push went wrong");

    const CloudShop behindPairing = behind.pairAfresh(cloud, target);
    started = Clock::now();
    behind.syncNow();
    const double catchUpSeconds = secondsSince(started);
    if (cloudSales(cloud, behindPairing.id) != backlog || behind.pending() != 0) {
      throw std::runtime_error("the catch-up went wrong");
    }

    if (warmUp) {
      for (int i = 0; i < kShops; ++i) ingestBodies[i] = recorder->bodiesFor(pairings[i].key);
      backlogBodies = recorder->bodiesFor(behindPairing.key);
      std::size_t bytes = 0;
      for (const auto& body : backlogBodies) bytes += body.size();
      std::printf(
          "  warm-up round (through the recorder): ingest %.2f s, catch-up %.2f s; "
          "the backlog is %zu requests, %.1f MiB\n",
          ingestSeconds, catchUpSeconds, backlogBodies.size(), bytes / 1048576.0);
      continue;
    }
    if (round % 2 == 1) measureFloors();
    ingest.push_back(ingestSeconds);
    storage.push_back(storageSeconds);
    catchUp.push_back(catchUpSeconds);
    rawPost.push_back(rawSeconds);
    std::printf("  round %d: ingest %.2f s (floor %.2f s), catch-up %.2f s (floor %.2f s)\n", round,
                ingestSeconds, storageSeconds, catchUpSeconds, rawSeconds);
  }

  const double totalSales = double{kShops} * salesPerShop;
  const double ingestS = median(ingest);
  const double storageS = median(storage);
  const double catchUpS = median(catchUp);
  const double rawS = median(rawPost);
  std::printf("\ncloud ingest, %d shops pushing %d sales each at once (median of %d):\n", kShops,
              salesPerShop, rounds);
  std::printf("  %.2f s, %.0f sales/s, %.0f changes/s\n", ingestS, totalSales / ingestS,
              shopChanges / ingestS);
  std::printf(
      "  floor, the same bodies stored raw (a row per change, a commit per body, "
      "8 connections): %.2f s, %.0f sales/s\n",
      storageS, totalSales / storageS);
  std::printf("  ingest = %.2f x the floor\n", ingestS / storageS);
  std::printf(
      "\ncatch-up, one shop with %d unsynced sales, Sync now until nothing is pending "
      "(median of %d):\n",
      backlog, rounds);
  std::printf("  %.2f s, %.0f sales/s\n", catchUpS, backlog / catchUpS);
  std::printf(
      "  floor, the same %zu request bodies posted straight to the cloud: %.2f s, "
      "%.0f sales/s\n",
      backlogBodies.size(), rawS, backlog / rawS);
  std::printf("  catch-up = %.2f x the floor\n", catchUpS / rawS);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int salesPerShop = argc > 1 ? std::stoi(argv[1]) : 1000;
  const int backlog = argc > 2 ? std::stoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
  try {
    run(salesPerShop, backlog, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cloud_sync: %s\n", error.what());
    return 1;
  }
  return 0;
}
