/*
 * Fills a SQLite database with rows for benchmarks, through one connection and one prepared insert
 * per product run. Categories and vendors go in first, and each product then rebuilds one id of
 * each kind from its number instead of reading it back. All random draws come from fixed seeds, so
 * equal counts give equal catalogues.
 */
#include "catalogue_seed.h"

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

// Takes ROW and DONE as success too, so one helper serves prepare, exec and step. The message is
// the connection's latest error, so call this before anything else uses db.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// The fourth group tells the kinds apart and the last holds the number: ("9000", 3) gives
// 00000000-0000-4000-9000-000000000003. The text is 36 characters, so it fits with its terminator.
std::string linkId(const char* kind, int i) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-%s-%012d", kind, i);
  return id;
}

void insertLink(sqlite3* db, const char* sql, const std::string& id, const std::string& name) {
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db, "prepare link");
  sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
  check(sqlite3_step(stmt), db, "insert link");
  sqlite3_finalize(stmt);
}

// A shop's handful of categories and vendors, for the products to be spread over.
void seedLinks(sqlite3* db) {
  for (int i = 0; i < kCategoryCount; ++i) {
    insertLink(db,
               "INSERT INTO categories (id, name, name_key, created_at) VALUES "
               "(?1, ?2, lower(?2), '2025-01-01T00:00:00.000+00:00')",
               linkId("9000", i), "Category " + std::to_string(i));
  }
  for (int i = 0; i < kVendorCount; ++i) {
    insertLink(db,
               "INSERT INTO vendors (id, name, created_at) VALUES "
               "(?1, ?2, '2025-01-01T00:00:00.000+00:00')",
               linkId("a000", i), "Vendor " + std::to_string(i));
  }
}

}  // namespace

std::vector<std::string> seedProducts(const std::string& dbPath, int count) {
  sqlite3* db = nullptr;
  check(sqlite3_open(dbPath.c_str(), &db), db, "open");
  // Set before BEGIN IMMEDIATE, which takes the write lock at once and may have to wait up to 10 s
  // for another writer.
  sqlite3_busy_timeout(db, 10000);
  check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
  seedLinks(db);
  sqlite3_stmt* stmt = nullptr;
  // Numbered parameters let ?3 fill both the name and its lower-case key from one binding.
  check(sqlite3_prepare_v2(
            db,
            "INSERT INTO products (id, barcode, name, name_key, category_id, vendor_id, "
            "cost_price, selling_price, stock_qty, low_stock_threshold, unlimited_stock, "
            "created_at, updated_at) VALUES "
            "(?1, ?2, ?3, lower(?3), ?6, ?7, ?4, ?5, 1000000, 5, 0, "
            "'2025-01-01T00:00:00.000+00:00', '2025-01-01T00:00:00.000+00:00')",
            -1, &stmt, nullptr),
        db, "prepare");
  std::vector<std::string> ids;
  std::mt19937 random(7);
  std::mt19937 spread(11);  // apart, so that names and prices stay as they were
  for (int i = 0; i < count; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    const std::string barcode = std::to_string(kFirstBarcode + i);
    // The trailing i keeps names distinct when the random number repeats.
    const std::string name =
        "Product " + std::to_string(random() % 1000000) + " " + std::to_string(i);
    // From 50.00 to 5049.99: a draw of 12345 gives 173.45. This is the second draw per product,
    // after the name's, and swapping them would change both.
    const double price = 50 + static_cast<double>(random() % 500000) / 100.0;
    sqlite3_bind_text(stmt, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, barcode.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(stmt, 4, price / 2);
    sqlite3_bind_double(stmt, 5, price);
    // The modulo keeps the number within those seedLinks wrote, 0 to 39 here.
    const std::string category = linkId("9000", static_cast<int>(spread() % kCategoryCount));
    const std::string vendor = linkId("a000", static_cast<int>(spread() % kVendorCount));
    sqlite3_bind_text(stmt, 6, category.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 7, vendor.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(stmt), db, "insert");
    // A stepped statement must be reset before it can be bound again for the next product.
    sqlite3_reset(stmt);
    ids.emplace_back(id);
  }
  // Finalized before the close, since sqlite3_close refuses a connection with open statements.
  sqlite3_finalize(stmt);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  return ids;
}

}  // namespace bench
