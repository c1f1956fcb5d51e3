// Load tool for the backend service: catalogue size against the product list, and sale latency
// and throughput from one and from several tills at once.
//
//   load_sales [products...]        default: 10000 100000
//
// Each catalogue size gets its own server with a fresh database. Products are written straight
// into the database (one transaction), so seeding does not dominate the run.

#include "catalogue_seed.h"
#include "test_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using orvanta::test::TestServer;
using Clock = std::chrono::steady_clock;

namespace {

// A till's client: small requests must not wait on Nagle's algorithm, and a large catalogue in
// a debug build may take longer than the test client's 30 s.
std::unique_ptr<httplib::Client> tillClient(const TestServer& server) {
  auto client = server.client();
  client->set_tcp_nodelay(true);
  client->set_read_timeout(300);
  return client;
}

constexpr int kSalesSingle = 400;
constexpr int kClients = 8;
constexpr int kSalesPerClient = 100;
constexpr int kLinesPerSale = 3;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string saleBody(const std::vector<std::string>& ids, std::mt19937& random) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < kLinesPerSale; ++i) {
    items.push_back({{"productId", ids[random() % ids.size()]}, {"quantity", 1 + random() % 3}});
  }
  return nlohmann::json{
      {"items", items}, {"discountAmount", 0}, {"consumptionCharge", 0}, {"paymentMethod", "CARD"}}
      .dump();
}

struct SaleRun {
  std::vector<double> latenciesMs;
  double wallMs = 0;
  int failures = 0;
};

SaleRun runSales(const TestServer& server, const std::string& token,
                 const std::vector<std::string>& ids, int clients, int salesPerClient) {
  SaleRun run;
  std::vector<std::vector<double>> perClient(static_cast<std::size_t>(clients));
  std::atomic<int> failures{0};
  const httplib::Headers headers = {{"Authorization", "Bearer " + token},
                                    {"x-terminal-id", "till-bench"}};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      auto client = tillClient(server);
      std::mt19937 random(static_cast<unsigned>(100 + c));
      for (int i = 0; i < salesPerClient; ++i) {
        const std::string body = saleBody(ids, random);
        const auto begin = Clock::now();
        const auto reply = client->Post("/api/sales", headers, body, "application/json");
        perClient[static_cast<std::size_t>(c)].push_back(msSince(begin));
        if (!reply || reply->status != 201) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  run.wallMs = msSince(start);
  run.failures = failures;
  for (const auto& latencies : perClient) {
    run.latenciesMs.insert(run.latenciesMs.end(), latencies.begin(), latencies.end());
  }
  return run;
}

void report(const char* label, const SaleRun& run) {
  const double perSecond = static_cast<double>(run.latenciesMs.size()) / (run.wallMs / 1000.0);
  std::printf(
      "  POST /api/sales, %-10s %5zu sales: median %7.2f ms  p99 %7.2f ms  %7.1f sales/s%s\n",
      label, run.latenciesMs.size(), percentile(run.latenciesMs, 0.5),
      percentile(run.latenciesMs, 0.99), perSecond,
      run.failures > 0 ? "  (some sales FAILED)" : "");
}

void benchCatalogue(int productCount) {
  TestServer server;
  const std::string token = server.setupAndLogin().token;
  const auto seedStart = Clock::now();
  const std::vector<std::string> ids = bench::seedProducts(server.dbPath(), productCount);
  std::printf("%d products (seeded in %.0f ms)\n", productCount, msSince(seedStart));

  auto client = tillClient(server);
  const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  std::vector<double> listMs;
  std::size_t bytes = 0;
  for (int i = 0; i < 5; ++i) {
    const auto begin = Clock::now();
    const auto reply = client->Get("/api/products", headers);
    listMs.push_back(msSince(begin));
    if (!reply || reply->status != 200) throw std::runtime_error("product list failed");
    bytes = reply->body.size();
  }
  std::printf("  GET /api/products: median %.1f ms (min %.1f), %zu bytes (%.1f MiB)\n",
              percentile(listMs, 0.5), *std::min_element(listMs.begin(), listMs.end()), bytes,
              static_cast<double>(bytes) / (1024.0 * 1024.0));

  std::vector<double> lookupMs;
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    const std::string code = std::to_string(bench::kFirstBarcode + random() % productCount);
    const auto begin = Clock::now();
    const auto reply = client->Get("/api/products/barcode/" + code, headers);
    lookupMs.push_back(msSince(begin));
    if (!reply || reply->status != 200) throw std::runtime_error("lookup failed");
  }
  std::printf("  GET /api/products/barcode/{code}: median %.2f ms  p99 %.2f ms\n",
              percentile(lookupMs, 0.5), percentile(lookupMs, 0.99));

  report("1 client", runSales(server, token, ids, 1, kSalesSingle));
  report("8 clients", runSales(server, token, ids, kClients, kSalesPerClient));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  try {
    for (int size : sizes) benchCatalogue(size);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "load_sales: %s\n", error.what());
    return 1;
  }
  return 0;
}
