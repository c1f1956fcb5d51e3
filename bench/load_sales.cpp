// Load tool for the backend service: catalogue size against the product list, and sale latency
// and throughput from one and from several tills at once.
//
//   load_sales [--sales-only] [products...]        default: 10000 100000
//
// Each catalogue size gets its own server with a fresh database. Products are written straight
// into the database (one transaction), so seeding does not dominate the run.

#include "catalogue_seed.h"
#include "test_server.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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

// The rows of the product list as the server reads them.
constexpr const char* kListSql =
    "SELECT p.id, p.barcode, p.name, p.category_id, c.name, p.vendor_id, v.name, p.cost_price, "
    "p.selling_price, p.margin_type, p.margin_value, p.stock_qty, p.low_stock_threshold, "
    "p.unlimited_stock, p.expiry_date, p.batch_number, p.prescription_only, p.image_url, "
    "p.created_at, p.updated_at FROM products p LEFT JOIN categories c ON c.id = p.category_id "
    "LEFT JOIN vendors v ON v.id = p.vendor_id ORDER BY p.name_key, p.name, p.id";

// A line of /proc/<pid>/status in MiB, e.g. "VmHWM".
double statusMiB(int pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  }
  return 0;
}

// The largest value a /proc status line reaches while it runs, read every 2 ms (VmHWM has no
// counterpart for a single part of the resident memory).
class PeakSampler {
 public:
  PeakSampler(int pid, const char* field)
      : thread_([this, pid, field] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), statusMiB(pid, field));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~PeakSampler() { stopAndRead(); }
  PeakSampler(const PeakSampler&) = delete;
  PeakSampler& operator=(const PeakSampler&) = delete;

  double stopAndRead() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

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

// A random (version 4) UUID text, as the till keys each cart.
std::string cartKey(std::mt19937& random) {
  unsigned part[6];
  for (unsigned& value : part) value = static_cast<unsigned>(random());
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%04x%08x", part[0], part[1] & 0xFFFFu,
                part[2] & 0xFFFu, 0x8000u | (part[3] & 0x3FFFu), part[4] & 0xFFFFu, part[5]);
  return text;
}

// What every request from the bench's till carries.
httplib::Headers tillHeaders(const std::string& token) {
  return {{"Authorization", "Bearer " + token}, {"x-terminal-id", "till-bench"}};
}

struct SaleRun {
  std::vector<double> latenciesMs;
  std::vector<double> commitsMs;  // the floor's COMMIT statements alone
  double wallMs = 0;
  int failures = 0;
};

SaleRun runSales(const TestServer& server, const std::string& token,
                 const std::vector<std::string>& ids, int clients, int salesPerClient) {
  SaleRun run;
  std::vector<std::vector<double>> perClient(static_cast<std::size_t>(clients));
  std::atomic<int> failures{0};
  const httplib::Headers headers = tillHeaders(token);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      auto client = tillClient(server);
      std::mt19937 random(static_cast<unsigned>(100 + c));
      // Keys differ between runs, which repeat the same carts.
      std::mt19937 keys(std::random_device{}());
      for (int i = 0; i < salesPerClient; ++i) {
        const std::string body = saleBody(ids, random);
        httplib::Headers keyed = headers;
        keyed.emplace("Idempotency-Key", cartKey(keys));
        const auto begin = Clock::now();
        const auto reply = client->Post("/api/sales", keyed, body, "application/json");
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

// The floor of any answer from the server: an authenticated request that reads one session.
SaleRun runBareRequests(const TestServer& server, const std::string& token, int count) {
  SaleRun run;
  auto client = tillClient(server);
  const httplib::Headers headers = tillHeaders(token);
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const auto begin = Clock::now();
    const auto reply = client->Get("/api/auth/me", headers);
    run.latenciesMs.push_back(msSince(begin));
    if (!reply || reply->status != 200) ++run.failures;
  }
  run.wallMs = msSince(start);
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

// The floor of a durable sale: one-row transactions (BEGIN IMMEDIATE, INSERT, COMMIT) on a
// database of its own beside the server's, with the server's settings (WAL, synchronous=FULL).
class CommitFloor {
 public:
  explicit CommitFloor(const std::string& path) : path_(path) {
    sqlite3* db = open();
    exec(db, "CREATE TABLE IF NOT EXISTS t (id TEXT PRIMARY KEY, v REAL)");
    exec(db, "CREATE TABLE IF NOT EXISTS w (id INTEGER PRIMARY KEY, b BLOB)");
    exec(db, ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(kWideRows) + ") INSERT OR IGNORE INTO w (id, b) SELECT i, zeroblob(" +
              std::to_string(kWideBytes) + ") FROM n")
                 .c_str());
    sqlite3_close(db);
  }

  // Latencies of `count` one-row commits, from each of `clients` connections at once; the wall
  // time of the whole run in wallMs. With `pages` above 1, each commit instead rewrites that
  // many rows of a page each, at random among 20,000: as many pages as a sale writes, with
  // none of a sale's work. Each rewrite stores new bytes: SQLite leaves a page alone when a
  // row is overwritten with what it already holds, and such a commit writes nothing at all.
  SaleRun run(int clients, int count, int pages = 1) {
    SaleRun out;
    std::vector<std::vector<double>> perClient(static_cast<std::size_t>(clients));
    std::vector<std::vector<double>> commits(static_cast<std::size_t>(clients));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        sqlite3* db = open();
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t (id, v) VALUES (?, ?)", -1, &insert, nullptr);
        sqlite3_stmt* rewrite = nullptr;
        sqlite3_prepare_v2(db, "UPDATE w SET b = ? WHERE id = ?", -1, &rewrite, nullptr);
        std::vector<unsigned char> bytes(kWideBytes);
        std::mt19937 random(static_cast<unsigned>(c + 1));
        for (int i = 0; i < count; ++i) {
          const std::string id = std::to_string(next_++);
          const auto begin = Clock::now();
          exec(db, "BEGIN IMMEDIATE");
          if (pages <= 1) {
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, 1.5);
            sqlite3_step(insert);
            sqlite3_reset(insert);
          }
          for (int p = 0; pages > 1 && p < pages; ++p) {
            const long long stamp = next_++;
            std::memcpy(bytes.data(), &stamp, sizeof stamp);
            sqlite3_bind_blob(rewrite, 1, bytes.data(), kWideBytes, SQLITE_STATIC);
            sqlite3_bind_int(rewrite, 2, static_cast<int>(random() % kWideRows) + 1);
            sqlite3_step(rewrite);
            sqlite3_reset(rewrite);
          }
          const auto committing = Clock::now();
          exec(db, "COMMIT");
          perClient[static_cast<std::size_t>(c)].push_back(msSince(begin));
          commits[static_cast<std::size_t>(c)].push_back(msSince(committing));
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(rewrite);
        sqlite3_close(db);
      });
    }
    for (auto& thread : threads) thread.join();
    out.wallMs = msSince(start);
    for (std::size_t c = 0; c < perClient.size(); ++c) {
      out.latenciesMs.insert(out.latenciesMs.end(), perClient[c].begin(), perClient[c].end());
      out.commitsMs.insert(out.commitsMs.end(), commits[c].begin(), commits[c].end());
    }
    return out;
  }

 private:
  sqlite3* open() {
    sqlite3* db = nullptr;
    if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) throw std::runtime_error("floor db");
    sqlite3_busy_timeout(db, 10000);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
    return db;
  }
  static void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db));
    }
  }

  static constexpr int kWideRows = 20000;
  static constexpr int kWideBytes = 3900;  // a row fills a 4 KiB page
  std::string path_;
  std::atomic<long long> next_{0};
};

SaleRun merged(const std::vector<SaleRun>& runs) {
  SaleRun all;
  for (const SaleRun& run : runs) {
    all.latenciesMs.insert(all.latenciesMs.end(), run.latenciesMs.begin(), run.latenciesMs.end());
    all.commitsMs.insert(all.commitsMs.end(), run.commitsMs.begin(), run.commitsMs.end());
    all.wallMs += run.wallMs;
    all.failures += run.failures;
  }
  return all;
}

double perSecond(const SaleRun& run) {
  return static_cast<double>(run.latenciesMs.size()) / (run.wallMs / 1000.0);
}

// Frames in the server's WAL since the last checkpoint that emptied it.
long long walFrames(const std::string& dbPath, bool restart) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open db");
  sqlite3_busy_timeout(db, 10000);
  // Reading first opens the WAL; before that the connection reports no WAL at all.
  sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  int logFrames = 0;
  int checkpointed = 0;
  sqlite3_wal_checkpoint_v2(db, nullptr,
                            restart ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                            &logFrames, &checkpointed);
  sqlite3_close(db);
  return logFrames;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Where the pages of `sales` sales went: the first `frames` frames of the WAL by the table or
// index each page belongs to (dbstat), as pages per sale, most first.
void printWalByTable(const std::string& dbPath, long long frames, int sales) {
  std::ifstream wal(dbPath + "-wal", std::ios::binary);
  unsigned char header[32];
  if (!wal.read(reinterpret_cast<char*>(header), sizeof header)) return;
  const std::uint32_t pageSize = bigEndian32(header + 8);
  std::map<std::uint32_t, int> framesOfPage;
  for (long long i = 0; i < frames; ++i) {
    unsigned char frame[24];
    if (!wal.read(reinterpret_cast<char*>(frame), sizeof frame)) break;
    ++framesOfPage[bigEndian32(frame)];
    wal.seekg(pageSize, std::ios::cur);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
  std::map<std::uint32_t, std::string> nameOfPage;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT pageno, name FROM dbstat", -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      nameOfPage[static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  std::map<std::string, int> framesOfName;
  for (const auto& [page, count] : framesOfPage) {
    const auto it = nameOfPage.find(page);
    framesOfName[it == nameOfPage.end() ? "(free or header)" : it->second] += count;
  }
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& [name, count] : framesOfName) sorted.emplace_back(count, name);
  std::sort(sorted.rbegin(), sorted.rend());
  std::printf("    by table or index, pages per sale:");
  for (const auto& [count, name] : sorted) {
    std::printf(" %s %.1f;", name.c_str(), static_cast<double>(count) / sales);
  }
  std::printf("\n");
}

// 200 sales from one till and 200 one-row commits, in turns of 50.
std::pair<SaleRun, SaleRun> besideFloor(CommitFloor& floor, const TestServer& server,
                                        const std::string& token,
                                        const std::vector<std::string>& ids) {
  std::vector<SaleRun> sales, floors;
  for (int round = 0; round < 4; ++round) {
    floors.push_back(floor.run(1, 50));
    sales.push_back(runSales(server, token, ids, 1, 50));
  }
  return {merged(sales), merged(floors)};
}

// Sales from one till and from eight at once, each interleaved with its floor; the cost of a
// sale late in a busy day against the day's first; and the pages a sale writes.
void benchSales(const TestServer& server, const std::string& token,
                const std::vector<std::string>& ids) {
  // The day's first sales, for the busy day below, each beside the floor of the moment: the
  // disk is shared and its speed drifts over a run.
  CommitFloor floor(server.dbPath() + ".floor");
  const auto [early, earlyFloor] = besideFloor(floor, server, token, ids);

  std::vector<SaleRun> single, singleFloor, many, manyFloor;
  for (int round = 0; round < 4; ++round) {
    singleFloor.push_back(floor.run(1, kSalesSingle / 4));
    single.push_back(runSales(server, token, ids, 1, kSalesSingle / 4));
    manyFloor.push_back(floor.run(kClients, kSalesPerClient / 4));
    many.push_back(runSales(server, token, ids, kClients, kSalesPerClient / 4));
  }
  const SaleRun one = merged(single);
  const SaleRun oneFloor = merged(singleFloor);
  const SaleRun eight = merged(many);
  const SaleRun eightFloor = merged(manyFloor);
  report("1 client", one);
  std::printf(
      "  floor: one-row commit (WAL, synchronous=FULL), 1 client: median %.2f ms  p99 %.2f ms; "
      "sale = %.2fx / %.2fx\n",
      percentile(oneFloor.latenciesMs, 0.5), percentile(oneFloor.latenciesMs, 0.99),
      percentile(one.latenciesMs, 0.5) / percentile(oneFloor.latenciesMs, 0.5),
      percentile(one.latenciesMs, 0.99) / percentile(oneFloor.latenciesMs, 0.99));
  report("8 clients", eight);
  std::printf(
      "  floor: one-row commits from 8 clients: %.1f/s; sales = %.2fx below it; 8 clients / 1 "
      "client = %.2f\n",
      perSecond(eightFloor), perSecond(eightFloor) / perSecond(eight),
      perSecond(eight) / perSecond(one));

  // The pages one sale writes: the WAL emptied, a few sales, then its frames counted.
  walFrames(server.dbPath(), true);
  constexpr int kCounted = 20;
  runSales(server, token, ids, 1, kCounted);
  const long long frames = walFrames(server.dbPath(), false);
  std::printf("  WAL written per sale: %.1f pages\n", static_cast<double>(frames) / kCounted);
  printWalByTable(server.dbPath(), frames, kCounted);

  // Against commits writing as many pages: how far a sale is from what its writes alone cost.
  {
    const int pages = static_cast<int>(static_cast<double>(frames) / kCounted + 0.5);
    std::vector<SaleRun> sales, wide, narrow, bare;
    for (int round = 0; round < 4; ++round) {
      narrow.push_back(floor.run(1, 50));
      wide.push_back(floor.run(1, 50, pages));
      bare.push_back(runBareRequests(server, token, 50));
      sales.push_back(runSales(server, token, ids, 1, 50));
    }
    const SaleRun sold = merged(sales);
    const SaleRun floorWide = merged(wide);
    const SaleRun floorNarrow = merged(narrow);
    const SaleRun request = merged(bare);
    const double saleMs = percentile(sold.latenciesMs, 0.5);
    const double wideMs = percentile(floorWide.latenciesMs, 0.5);
    const double wideCommitMs = percentile(floorWide.commitsMs, 0.5);
    const double narrowMs = percentile(floorNarrow.latenciesMs, 0.5);
    const double requestMs = percentile(request.latenciesMs, 0.5);
    std::printf(
        "  floor: one commit rewriting %d pages, 1 client: median %.2f ms (%.2fx the one-row "
        "commit's %.2f ms), its COMMIT alone %.2f ms (%.2fx)  p99 %.2f ms\n",
        pages, wideMs, wideMs / narrowMs, narrowMs, wideCommitMs, wideCommitMs / narrowMs,
        percentile(floorWide.latenciesMs, 0.99));
    // The sale against what its own pages cost on plain SQLite.
    std::printf("  sale against the many-page floor: median %.2f ms = %.2fx, p99 %.2f ms = %.2fx\n",
                saleMs, saleMs / wideMs, percentile(sold.latenciesMs, 0.99),
                percentile(sold.latenciesMs, 0.99) / percentile(floorWide.latenciesMs, 0.99));
    // What is left of a sale once the bare request and the durable write of its pages are paid
    // for: its own work.
    std::printf(
        "  floor: a bare authenticated request (GET /api/auth/me): median %.2f ms; sale = %.2f ms "
        "request + %.2f ms committing its pages + %.2f ms the sale's own work%s\n",
        requestMs, requestMs, wideCommitMs, saleMs - requestMs - wideCommitMs,
        request.failures > 0 ? "  (some requests FAILED)" : "");
  }

  // A busy day: the same cashier's sales once the day holds 10,000 more.
  runSales(server, token, ids, 1, 10000);
  const auto [late, lateFloor] = besideFloor(floor, server, token, ids);
  const double earlyRatio =
      percentile(early.latenciesMs, 0.5) / percentile(earlyFloor.latenciesMs, 0.5);
  const double lateRatio =
      percentile(late.latenciesMs, 0.5) / percentile(lateFloor.latenciesMs, 0.5);
  std::printf(
      "  sale median, the day's first 200 %.2f ms (%.2fx its floor of %.2f ms), 200 after "
      "10,000 more %.2f ms (%.2fx its floor of %.2f ms): late / early = %.2f\n",
      percentile(early.latenciesMs, 0.5), earlyRatio, percentile(earlyFloor.latenciesMs, 0.5),
      percentile(late.latenciesMs, 0.5), lateRatio, percentile(lateFloor.latenciesMs, 0.5),
      lateRatio / earlyRatio);
}

void benchCatalogue(int productCount, bool salesOnly) {
  TestServer server;
  const std::string token = server.setupAndLogin().token;
  const auto seedStart = Clock::now();
  const std::vector<std::string> ids = bench::seedProducts(server.dbPath(), productCount);
  std::printf("%d products (seeded in %.0f ms)\n", productCount, msSince(seedStart));

  if (salesOnly) {
    benchSales(server, token, ids);
    return;
  }
  auto client = tillClient(server);
  const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  const double idleMiB = statusMiB(server.pid(), "VmRSS");
  const double idlePeakMiB = statusMiB(server.pid(), "VmHWM");
  // Signing in peaks at the password hash's memory; measure the lists' peak from here (Linux).
  std::ofstream(("/proc/" + std::to_string(server.pid()) + "/clear_refs").c_str()) << "5";
  // The server reads its database through mapped pages, which count in VmRSS as RssFile: the
  // file's own pages from the system's cache, shared and dropped under pressure. Its own
  // memory is RssAnon.
  const double idleAnonMiB = statusMiB(server.pid(), "RssAnon");
  PeakSampler anonPeak(server.pid(), "RssAnon");

  // The list, plain and gzip, each on a new connection, interleaved with its floor: the sqlite3
  // shell writing the same rows as JSON.
  const std::string floorCommand =
      "sqlite3 -json '" + server.dbPath() + "' \"" + kListSql + "\" > /dev/null";
  std::vector<double> listMs;
  std::vector<double> gzipMs;
  std::vector<double> floorMs;
  std::size_t bytes = 0;
  std::size_t gzipBytes = 0;
  for (int i = 0; i < 5; ++i) {
    auto begin = Clock::now();
    if (std::system(floorCommand.c_str()) != 0) throw std::runtime_error("sqlite3 failed");
    floorMs.push_back(msSince(begin));

    auto plain = tillClient(server);
    plain->set_decompress(false);
    begin = Clock::now();
    auto reply = plain->Get("/api/products", headers);
    listMs.push_back(msSince(begin));
    if (!reply || reply->status != 200) throw std::runtime_error("product list failed");
    bytes = reply->body.size();

    auto zipped = tillClient(server);
    zipped->set_decompress(false);
    httplib::Headers gzipHeaders = headers;
    gzipHeaders.emplace("Accept-Encoding", "gzip");
    begin = Clock::now();
    reply = zipped->Get("/api/products", gzipHeaders);
    gzipMs.push_back(msSince(begin));
    if (!reply || reply->status != 200) throw std::runtime_error("product list failed");
    gzipBytes = reply->body.size();
  }
  const double floor = percentile(floorMs, 0.5);
  std::printf("  floor: sqlite3 -json of the same rows: median %.1f ms\n", floor);
  std::printf("  GET /api/products: median %.1f ms = %.2fx floor, %.1f MiB\n",
              percentile(listMs, 0.5), percentile(listMs, 0.5) / floor,
              static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::printf("  GET /api/products, gzip: median %.1f ms = %.2fx floor, %.1f MiB\n",
              percentile(gzipMs, 0.5), percentile(gzipMs, 0.5) / floor,
              static_cast<double>(gzipBytes) / (1024.0 * 1024.0));
  for (int i = 0; i < 10; ++i) {
    auto fresh = tillClient(server);
    fresh->set_decompress(false);
    if (!fresh->Get("/api/products", headers)) throw std::runtime_error("product list failed");
  }
  std::printf(
      "  server memory: %.0f MiB idle (peak before the lists %.0f), peak %.0f MiB (+%.0f), %.0f "
      "MiB after 20 lists on new connections\n",
      idleMiB, idlePeakMiB, statusMiB(server.pid(), "VmHWM"),
      statusMiB(server.pid(), "VmHWM") - idleMiB, statusMiB(server.pid(), "VmRSS"));
  const double anonPeakMiB = anonPeak.stopAndRead();
  std::printf(
      "  of it the server's own (RssAnon): %.0f MiB idle, peak %.0f MiB (+%.0f), %.0f MiB after; "
      "mapped database pages (RssFile) %.0f MiB after\n",
      idleAnonMiB, anonPeakMiB, anonPeakMiB - idleAnonMiB, statusMiB(server.pid(), "RssAnon"),
      statusMiB(server.pid(), "RssFile"));

  // A delta after one changed product, as a till asks after each sale.
  {
    auto version = nlohmann::json::parse(client->Get("/api/products", headers)->body)["version"];
    const std::string since = std::to_string(version.get<long long>());
    const auto sold =
        client->Post("/api/sales", headers,
                     nlohmann::json{{"items", {{{"productId", ids.front()}, {"quantity", 1}}}},
                                    {"paymentMethod", "CARD"}}
                         .dump(),
                     "application/json");
    if (!sold || sold->status != 201) throw std::runtime_error("sale failed");
    std::vector<double> deltaMs;
    for (int i = 0; i < 20; ++i) {
      const auto begin = Clock::now();
      const auto reply = client->Get("/api/products?since=" + since, headers);
      deltaMs.push_back(msSince(begin));
      if (!reply || reply->status != 200) throw std::runtime_error("delta failed");
    }
    std::printf("  GET /api/products?since= (one change): median %.2f ms  p99 %.2f ms\n",
                percentile(deltaMs, 0.5), percentile(deltaMs, 0.99));
  }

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

  benchSales(server, token, ids);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  std::vector<int> sizes;
  bool salesOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--sales-only") {
      salesOnly = true;
    } else {
      sizes.push_back(std::stoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {10000, 100000};
  try {
    for (int size : sizes) benchCatalogue(size, salesOnly);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "load_sales: %s\n", error.what());
    return 1;
  }
  return 0;
}
