#include <orvanta_server/db.h>
#include <orvanta_server/kept_statement.h>

#include <soci/sqlite3/soci-sqlite3.h>

#include <iostream>

namespace orvanta::server {

Database::Database(const std::string& path, std::size_t poolSize)
    : path_(path), poolSize_(poolSize), pool_(std::make_unique<soci::connection_pool>(poolSize)) {
  // Quoted so that folders with spaces ("Application Support") work.
  const std::string connect = "db=\"" + path + "\" timeout=10";
  for (std::size_t i = 0; i < poolSize_; ++i) {
    soci::session& sql = pool_->at(i);
    sql.open(soci::sqlite3, connect);
    configureSession(sql);
    keepStatementsFor(rawHandle(sql));
  }
}

Database::~Database() {
  // Kept statements hold their connection open: finalise them before the pool closes it.
  for (std::size_t i = 0; i < poolSize_; ++i) dropStatementsFor(rawHandle(pool_->at(i)));
}

void Database::configureSession(soci::session& sql) {
  // WAL lets readers run beside the one writer; FULL makes an answered
  // commit durable across a power cut.
  sql << "PRAGMA journal_mode=WAL";
  sql << "PRAGMA synchronous=FULL";
  sql << "PRAGMA foreign_keys=ON";
  sql << "PRAGMA busy_timeout=10000";
}

Database::Transaction::Transaction(soci::session& sql, bool forWrite) : sql_(sql) {
  // IMMEDIATE takes the write lock up front: a deferred transaction that
  // reads first could otherwise fail to upgrade while another writer commits.
  KeptStatement(sql_, forWrite ? "BEGIN IMMEDIATE" : "BEGIN").run();
  open_ = true;
}

Database::Transaction::~Transaction() {
  if (!open_) return;
  try {
    KeptStatement(sql_, "ROLLBACK").run();
  } catch (const std::exception& e) {
    std::cerr << "rollback failed: " << e.what() << std::endl;
  }
}

void Database::Transaction::commit() {
  KeptStatement(sql_, "COMMIT").run();
  open_ = false;
}

sqlite_api::sqlite3* rawHandle(soci::session& sql) {
  auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
  return backend->conn_;
}

std::string pathFromDatabaseUrl(const std::string& url) {
  std::string path = url;
  if (path.rfind("file:", 0) == 0) path = path.substr(5);
  // "file:///abs/path" and "file://host/path" are not what the till sends,
  // but accept the common triple-slash form.
  if (path.rfind("///", 0) == 0) path = path.substr(2);
  const auto query = path.find('?');
  if (query != std::string::npos) path = path.substr(0, query);
  return path;
}

}  // namespace orvanta::server

namespace orvanta::server {

namespace {
std::size_t columnIndex(const soci::row& row, const std::string& column) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row.get_properties(i).get_name() == column) return i;
  }
  throw std::runtime_error("no column " + column + " in the result");
}
}  // namespace

std::optional<std::string> rowText(const soci::row& row, const std::string& column) {
  const std::size_t i = columnIndex(row, column);
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  return row.get<std::string>(i);
}

std::optional<double> rowNumber(const soci::row& row, const std::string& column) {
  const std::size_t i = columnIndex(row, column);
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(i);
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return static_cast<double>(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
      return static_cast<double>(row.get<unsigned long long>(i));
    default:
      return std::stod(row.get<std::string>(i));
  }
}

std::optional<long long> rowWhole(const soci::row& row, const std::string& column) {
  const std::size_t i = columnIndex(row, column);
  if (row.get_indicator(i) == soci::i_null) return std::nullopt;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return row.get<long long>(i);
    case soci::dt_unsigned_long_long:
      return static_cast<long long>(row.get<unsigned long long>(i));
    case soci::dt_double:
      return static_cast<long long>(row.get<double>(i));
    default:
      return std::stoll(row.get<std::string>(i));
  }
}

bool rowBool(const soci::row& row, const std::string& column) {
  return rowWhole(row, column).value_or(0) != 0;
}

}  // namespace orvanta::server
