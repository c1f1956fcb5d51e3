#include "product_stream.h"

#include <orvanta_server/db.h>
#include <orvanta_server/platform/memory.h>

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <nlohmann/detail/conversions/to_chars.hpp>
#include <nlohmann/json.hpp>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta::server::catalogue {

namespace {

using namespace sqlite_api;

// The same columns as the product answers elsewhere, in the same order.
constexpr const char* kSelect =
    "SELECT p.id, p.barcode, p.name, p.category_id, c.name, p.vendor_id, v.name, p.cost_price, "
    "p.selling_price, p.margin_type, p.margin_value, p.stock_qty, p.low_stock_threshold, "
    "p.unlimited_stock, p.expiry_date, p.batch_number, p.prescription_only, p.image_url, "
    "p.created_at, p.updated_at, p.scale_item_code "
    "FROM products p LEFT JOIN categories c ON c.id = p.category_id "
    "LEFT JOIN vendors v ON v.id = p.vendor_id ";

constexpr std::size_t kChunkBytes = 64 * 1024;
// Answers larger than this leave freed pages worth handing back to the system.
constexpr std::size_t kTrimAfterBytes = 4 * 1024 * 1024;

class Statement {
 public:
  using Connection = sqlite3*;
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string_view text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p == nullptr
               ? std::string_view{}
               : std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  double number(int column) const { return sqlite3_column_double(stmt_, column); }
  long long whole(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  [[noreturn]] void fail() const { throw std::runtime_error(sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The same reads on PostgreSQL. The rows arrive as one result; "?1" in the
// text is the bound value.
class PgStatement {
 public:
  using Connection = PGconn*;
  PgStatement(PGconn* db, const char* sql) : db_(db), sql_(sql) {
    for (auto at = sql_.find("?1"); at != std::string::npos; at = sql_.find("?1", at)) {
      sql_.replace(at, 2, "$1");
    }
  }
  ~PgStatement() {
    if (result_ != nullptr) PQclear(result_);
  }
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  void bind(int, long long value) { value_ = std::to_string(value); }
  bool step() {
    if (result_ == nullptr) {
      const char* values[] = {value_ ? value_->c_str() : nullptr};
      result_ =
          PQexecParams(db_, sql_.c_str(), value_ ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
      if (PQresultStatus(result_) != PGRES_TUPLES_OK) {
        throw std::runtime_error(PQresultErrorMessage(result_));
      }
    } else {
      ++row_;
    }
    return row_ < PQntuples(result_);
  }
  bool isNull(int column) const { return PQgetisnull(result_, row_, column) != 0; }
  std::string_view text(int column) const {
    return std::string_view(PQgetvalue(result_, row_, column),
                            static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  double number(int column) const {
    return std::strtod(PQgetvalue(result_, row_, column), nullptr);
  }
  long long whole(int column) const {
    return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
  }

 private:
  PGconn* db_;
  std::string sql_;
  std::optional<std::string> value_;
  PGresult* result_ = nullptr;
  int row_ = 0;
};

// Writes JSON text exactly as nlohmann::json::dump(-1, ' ', false, replace) would for the same
// values, so streamed and built answers are the same bytes.
class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}

  void raw(std::string_view text) { out_.append(text); }
  void key(std::string_view name) {
    out_.push_back('"');
    out_.append(name);
    out_.append("\":");
  }
  void string(std::string_view value) {
    if (plainAscii(value)) {
      out_.push_back('"');
      out_.append(value);
      out_.push_back('"');
      return;
    }
    // Escapes and non-ASCII text (including invalid UTF-8) as the library does.
    out_.append(nlohmann::json(std::string(value))
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  void number(double value) {
    if (!std::isfinite(value)) {
      out_.append("null");
      return;
    }
    char buffer[64];
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
  }
  void flag(bool value) { out_.append(value ? "true" : "false"); }

 private:
  static bool plainAscii(std::string_view value) {
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
  }
  std::string& out_;
};

template <class Row>
void optText(JsonText& json, const Row& row, int column) {
  if (row.isNull(column)) {
    json.raw("null");
  } else {
    json.string(row.text(column));
  }
}

template <class Row>
void link(JsonText& json, const Row& row, int idColumn, int nameColumn) {
  if (row.isNull(idColumn) || row.isNull(nameColumn)) {
    json.raw("null");
    return;
  }
  json.raw("{\"id\":");
  json.string(row.text(idColumn));
  json.raw(",\"name\":");
  json.string(row.text(nameColumn));
  json.raw("}");
}

// One product object; members in the library's (sorted) order.
template <class Row>
void writeProduct(JsonText& json, const Row& row) {
  json.raw("{");
  json.key("barcode");
  optText(json, row, 1);
  json.raw(",");
  json.key("batchNumber");
  optText(json, row, 15);
  json.raw(",");
  json.key("category");
  link(json, row, 3, 4);
  json.raw(",");
  json.key("categoryId");
  optText(json, row, 3);
  json.raw(",");
  json.key("costPrice");
  json.number(row.number(7));
  json.raw(",");
  json.key("createdAt");
  json.string(row.text(18));
  json.raw(",");
  json.key("expiryDate");
  optText(json, row, 14);
  json.raw(",");
  json.key("id");
  json.string(row.text(0));
  json.raw(",");
  json.key("imageUrl");
  optText(json, row, 17);
  json.raw(",");
  json.key("lowStockThreshold");
  json.number(row.number(12));
  json.raw(",");
  json.key("marginType");
  optText(json, row, 9);
  json.raw(",");
  json.key("marginValue");
  if (row.isNull(10)) {
    json.raw("null");
  } else {
    json.number(row.number(10));
  }
  json.raw(",");
  json.key("name");
  json.string(row.text(2));
  json.raw(",");
  json.key("prescriptionOnly");
  json.flag(row.whole(16) != 0);
  json.raw(",");
  json.key("scaleItemCode");
  optText(json, row, 20);
  json.raw(",");
  json.key("sellingPrice");
  json.number(row.number(8));
  json.raw(",");
  json.key("stockQty");
  json.number(row.number(11));
  json.raw(",");
  json.key("unlimitedStock");
  json.flag(row.whole(13) != 0);
  json.raw(",");
  json.key("updatedAt");
  json.string(row.text(19));
  json.raw(",");
  json.key("vendor");
  link(json, row, 5, 6);
  json.raw(",");
  json.key("vendorId");
  optText(json, row, 5);
  json.raw("}");
}

// Passes the answer on as is, or gzip-compressed at a fast level: the list is large and
// repetitive, so even light compression shrinks it several times over.
class Output {
 public:
  Output(httplib::DataSink& sink, bool gzip) : sink_(sink), gzip_(gzip) {
    if (gzip_) {
      // 15 window bits + 16: a gzip wrapper.
      if (deflateInit2(&stream_, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
      }
      out_.resize(kChunkBytes);
    }
  }
  ~Output() {
    if (gzip_) deflateEnd(&stream_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool write(const std::string& data, bool last) {
    if (!gzip_) return data.empty() || sink_.write(data.data(), data.size());
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = static_cast<uInt>(out_.size());
      rc = deflate(&stream_, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      const std::size_t produced = out_.size() - stream_.avail_out;
      if (produced > 0 && !sink_.write(out_.data(), produced)) return false;
    } while (stream_.avail_out == 0 || (last && rc != Z_STREAM_END));
    return true;
  }

 private:
  httplib::DataSink& sink_;
  bool gzip_;
  z_stream stream_{};
  std::string out_;
};

template <class Stmt>
long long currentVersion(typename Stmt::Connection db) {
  Stmt version(db, "SELECT version FROM catalogue_version WHERE id = 1");
  return version.step() ? version.whole(0) : 0;
}

// Writes the whole answer to sink in chunks; false when the client went away.
template <class Stmt>
bool writeAnswer(typename Stmt::Connection db, std::optional<long long> since, Output& out,
                 std::size_t& written) {
  std::string buffer;
  buffer.reserve(kChunkBytes + 16 * 1024);
  JsonText json(buffer);
  const auto flush = [&](bool last) {
    written += buffer.size();
    const bool ok = out.write(buffer, last);
    buffer.clear();
    return ok;
  };

  const long long version = currentVersion<Stmt>(db);
  // A version this server never reached (another database, a restored backup) gets everything.
  if (since && (*since < 0 || *since > version)) since.reset();

  json.raw("{\"products\":[");
  {
    Stmt rows(db, since ? (std::string(kSelect) +
                           "WHERE p.catalogue_version > ?1 ORDER BY p.catalogue_version")
                              .c_str()
                        : (std::string(kSelect) + "ORDER BY p.name_key, p.name, p.id").c_str());
    if (since) rows.bind(1, *since);
    bool first = true;
    while (rows.step()) {
      if (!first) json.raw(",");
      first = false;
      writeProduct(json, rows);
      if (buffer.size() >= kChunkBytes && !flush(false)) return false;
    }
  }
  json.raw("]");
  if (since) {
    json.raw(",\"removed\":[");
    Stmt removed(db,
                 "SELECT product_id FROM catalogue_removals WHERE version > ?1 ORDER BY version");
    removed.bind(1, *since);
    bool first = true;
    while (removed.step()) {
      if (!first) json.raw(",");
      first = false;
      json.string(removed.text(0));
    }
    json.raw("],\"since\":");
    json.raw(std::to_string(*since));
  }
  json.raw(",\"version\":");
  json.raw(std::to_string(version));
  json.raw("}");
  return flush(true);
}

}  // namespace

void streamProducts(Call& call, std::optional<long long> since) {
  Database& db = call.db();
  const bool gzip =
      call.request().get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
  call.replyChunked(
      "application/json; charset=utf-8",
      [&db, since, gzip](std::size_t, httplib::DataSink& sink) {
        std::size_t written = 0;
        bool ok = false;
        try {
          Output out(sink, gzip);
          // One read transaction: the rows and the version are one snapshot.
          ok = db.read([&](soci::session& sql) {
            if (engineOf(sql) == Engine::PostgreSQL) {
              auto* backend = static_cast<soci::postgresql_session_backend*>(sql.get_backend());
              return writeAnswer<PgStatement>(backend->conn_, since, out, written);
            }
            return writeAnswer<Statement>(rawHandle(sql), since, out, written);
          });
        } catch (const std::exception& e) {
          std::cerr << "product list failed: " << e.what() << std::endl;
        }
        if (ok) sink.done();
        // The allocator keeps freed pages per thread; give a large answer's back.
        if (written >= kTrimAfterBytes) platform::releaseFreedMemory();
        return ok;
      },
      gzip ? "gzip" : "");
}

}  // namespace orvanta::server::catalogue
