// stock_documents [products]   default 200000
//
// Receiving a 200-line delivery (and its PDF) and posting a count of one category's products
// (about 5,000 of 200,000), against a floor measured in the same run: one transaction of plain
// SQLite writing the same number of rows (a document line, a ledger row and a product update per
// line) on a database of its own with the server's settings (WAL, synchronous=FULL). Medians of
// five interleaved rounds.
#include "catalogue_seed.h"
#include "test_server.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvanta::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0;
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db));
  }
}

// One transaction writing `lines` document lines, ledger rows and product updates.
class RowsFloor {
 public:
  explicit RowsFloor(const std::string& path, int products) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("floor db");
    exec(db_, "PRAGMA journal_mode=WAL");
    exec(db_, "PRAGMA synchronous=FULL");
    exec(db_, "CREATE TABLE p (id INTEGER PRIMARY KEY, stock REAL, cost REAL)");
    exec(db_, "CREATE TABLE doc (id INTEGER PRIMARY KEY, product INTEGER, qty REAL, cost REAL)");
    exec(db_,
         "CREATE TABLE ledger (id INTEGER PRIMARY KEY, product INTEGER, qty REAL, after REAL)");
    exec(db_, "CREATE INDEX ledger_product ON ledger(product)");
    exec(db_, ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(products) + ") INSERT INTO p SELECT i, 100, 50 FROM n")
                  .c_str());
    products_ = products;
  }
  ~RowsFloor() { sqlite3_close(db_); }

  double run(int lines) {
    sqlite3_stmt* doc = nullptr;
    sqlite3_stmt* ledger = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO doc (product, qty, cost) VALUES (?, 3, 50)", -1, &doc,
                       nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO ledger (product, qty, after) VALUES (?, 3, 103)", -1,
                       &ledger, nullptr);
    sqlite3_prepare_v2(db_, "UPDATE p SET stock = stock + 3, cost = 50 WHERE id = ?", -1, &update,
                       nullptr);
    const auto start = Clock::now();
    exec(db_, "BEGIN IMMEDIATE");
    for (int i = 0; i < lines; ++i) {
      const int product = static_cast<int>(random_() % products_) + 1;
      for (sqlite3_stmt* s : {doc, ledger, update}) {
        sqlite3_bind_int(s, 1, product);
        sqlite3_step(s);
        sqlite3_reset(s);
      }
    }
    exec(db_, "COMMIT");
    const double ms = msSince(start);
    for (sqlite3_stmt* s : {doc, ledger, update}) sqlite3_finalize(s);
    return ms;
  }

 private:
  sqlite3* db_ = nullptr;
  int products_ = 0;
  std::mt19937 random_{7};
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 200000;
  TestServer server;
  const std::string owner = server.setupAndLogin().token;
  const auto seedStart = Clock::now();
  const std::vector<std::string> ids = bench::seedProducts(server.dbPath(), count);
  std::printf("%d products (seeded in %.0f ms)\n", count, msSince(seedStart));
  const std::string vendor =
      server.post("/api/vendors", {{"name", "Bench supplier"}}, owner).json["vendor"]["id"];
  const std::string category = server.get("/api/categories", owner).json["categories"][0]["id"];

  RowsFloor floor(server.dbPath() + ".floor", count);
  std::mt19937 random(11);
  std::vector<double> received, printed, posted, entries, deliveryFloor, countFloor;
  std::size_t countLines = 0;
  for (int round = 0; round < 5; ++round) {
    json lines = json::array();
    for (int i = 0; i < 200; ++i) {
      lines.push_back(
          {{"productId", ids[random() % ids.size()]}, {"quantity", 12}, {"unitCost", 99.5}});
    }
    auto start = Clock::now();
    const Reply delivery =
        server.post("/api/stock/deliveries",
                    {{"vendorId", vendor}, {"invoiceNumber", "B-1"}, {"lines", lines}}, owner);
    received.push_back(msSince(start));
    if (delivery.status != 201) throw std::runtime_error("delivery refused: " + delivery.body);
    start = Clock::now();
    const Reply pdf = server.get(
        "/api/stock/deliveries/" + delivery.json["delivery"]["id"].get<std::string>() + "/pdf",
        owner);
    printed.push_back(msSince(start));
    if (pdf.status != 200) throw std::runtime_error("pdf refused");
    deliveryFloor.push_back(floor.run(200));

    const Reply started =
        server.post("/api/stock/counts", {{"scope", "CATEGORY"}, {"scopeId", category}}, owner);
    if (started.status != 201) throw std::runtime_error("count refused: " + started.body);
    const std::string id = started.json["count"]["id"];
    countLines = started.json["count"]["lines"].size();
    for (const json& line : started.json["count"]["lines"]) {
      start = Clock::now();
      const Reply answer = server.put("/api/stock/counts/" + id + "/lines",
                                      {{"productId", line["productId"]}, {"counted", 7}}, owner);
      if (round == 0) entries.push_back(msSince(start));
      if (answer.status != 200) throw std::runtime_error("count entry refused: " + answer.body);
    }
    start = Clock::now();
    const Reply done = server.post("/api/stock/counts/" + id + "/post", json::object(), owner);
    posted.push_back(msSince(start));
    if (done.status != 200) throw std::runtime_error("posting refused: " + done.body);
    countFloor.push_back(floor.run(static_cast<int>(countLines)));
  }
  std::printf("  receive a 200-line delivery: median %.1f ms (floor %.1f ms: %.2fx)\n",
              median(received), median(deliveryFloor), median(received) / median(deliveryFloor));
  std::printf("  its A4 PDF: median %.1f ms\n", median(printed));
  std::printf(
      "  post a count of %zu products: median %.1f ms (floor %.1f ms: %.2fx), one transaction\n",
      countLines, median(posted), median(countFloor), median(posted) / median(countFloor));
  std::printf("  one counted figure entered: median %.1f ms  p99 %.1f ms\n", median(entries),
              quantile(entries, 0.99));
  return 0;
}
