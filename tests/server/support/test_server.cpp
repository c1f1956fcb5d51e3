#include "test_server.h"

#include "private_postgres.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace orvanta::test {

namespace {

const char* kTerminalId = "test-terminal";

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [key, value] : overrides) env[key] = value;
  std::vector<std::string> out;
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// Starts the binary with stdout and stderr on pipes; answers the pid.
int spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          int& outFd, int& errFd) {
  std::vector<std::string> argvText = {ORVANTA_SERVER_BINARY};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = mergedEnvironment(env);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  outFd = outPipe[0];
  errFd = errPipe[0];
  return pid;
}

std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

int waitExit(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void insertUserOnPostgres(const std::string& url, const std::string& id, const std::string& name,
                          const std::string& email, const std::string& hash,
                          const std::string& role) {
  PGconn* conn = PQconnectdb(url.c_str());
  std::string message;
  if (PQstatus(conn) == CONNECTION_OK) {
    const char* sql =
        "INSERT INTO users (id, tenant_id, staff_seq, staff_code, name, email, email_key, "
        "password_hash, role, active, created_at, created_ms) "
        "SELECT $1, (SELECT id FROM tenants LIMIT 1), n, 'EMP-' || lpad(n::text, 3, '0'), $2, $3, "
        "lower($3), $4, $5, 1, "
        "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.000+00:00'), "
        "(extract(epoch FROM now()) * 1000)::bigint "
        "FROM (SELECT COALESCE(MAX(staff_seq), 0) + 1 AS n FROM users) AS next_seq";
    const char* values[] = {id.c_str(), name.c_str(), email.c_str(), hash.c_str(), role.c_str()};
    PGresult* result = PQexecParams(conn, sql, 5, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) message = PQresultErrorMessage(result);
    PQclear(result);
  } else {
    message = PQerrorMessage(conn);
  }
  PQfinish(conn);
  if (!message.empty()) throw std::runtime_error("inserting the user failed: " + message);
}

Reply toReply(const httplib::Result& result) {
  Reply reply;
  if (!result) {
    reply.status = 0;
    reply.body = "no answer: " + httplib::to_string(result.error());
    return reply;
  }
  reply.status = result->status;
  reply.body = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  reply.json = nlohmann::json::parse(reply.body, nullptr, false);
  if (reply.json.is_discarded()) reply.json = nullptr;
  return reply;
}

httplib::Headers headersFor(const std::string& token) {
  httplib::Headers headers = {{"x-terminal-id", kTerminalId}};
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return headers;
}

}  // namespace

std::string Reply::error() const {
  if (json.is_object() && json.contains("error") && json["error"].is_string()) {
    return json["error"].get<std::string>();
  }
  return "";
}

RunResult runServerOnce(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) {
  int outFd = -1;
  int errFd = -1;
  const int pid = spawn(args, env, outFd, errFd);
  std::string errors;
  std::thread errReader([&] { errors = readAll(errFd); });
  RunResult result;
  result.output = readAll(outFd);
  errReader.join();
  result.output += errors;
  close(outFd);
  close(errFd);
  result.status = waitExit(pid);
  return result;
}

TestServer::TestServer(std::map<std::string, std::string> extraEnv, std::vector<std::string> args,
                       TestDatabase database)
    : args_(std::move(args)) {
  char pattern[] = "/tmp/orvanta-server-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::map<std::string, std::string> env = std::move(extraEnv);
  if (database == TestDatabase::AsRequested && postgresRequested()) {
    dbPath_ = freshPostgresDatabase();
    env["DATABASE_URL"] = dbPath_;
  } else {
    dbPath_ = folder_ + "/orvantix.db";
    env["DATABASE_URL"] = "file:" + dbPath_;
  }
  env["JWT_SECRET"] = kTestSecret;
  env["PORT"] = "0";
  env_ = env;

  const RunResult migrated = runServerOnce({"migrate", "deploy"}, env);
  if (migrated.status != 0) {
    throw std::runtime_error("migrate deploy failed: " + migrated.output);
  }
  start();
}

void TestServer::start() {
  int outFd = -1;
  int errFd = -1;
  pid_ = spawn(args_, env_, outFd, errFd);

  errorReader_ = std::thread([this, errFd] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(errFd, buffer, sizeof buffer);
      if (n <= 0) break;
      std::cerr.write(buffer, n);
      std::lock_guard lock(outputMutex_);
      errors_.append(buffer, static_cast<std::size_t>(n));
    }
    close(errFd);
  });

  // The first line is "listening on HOST:PORT".
  std::string firstLine;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (firstLine.find('\n') == std::string::npos) {
    pollfd pfd{outFd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    if (read(outFd, &c, 1) != 1) break;
    firstLine.push_back(c);
  }
  const auto colon = firstLine.rfind(':');
  if (firstLine.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
    close(outFd);
    stop();
    throw std::runtime_error("the server did not start: " + firstLine + errorOutput());
  }
  port_ = std::stoi(firstLine.substr(colon + 1));

  outputReader_ = std::thread([outFd] {
    readAll(outFd);
    close(outFd);
  });
}

TestServer::~TestServer() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

int TestServer::kill9() {
  return stopWith(SIGKILL);
}

void TestServer::restart() {
  stop();
  start();
}

void TestServer::restartAt(const std::string& now) {
  stop();
  env_["ORVANTA_NOW"] = now;
  start();
}

int TestServer::stop() {
  return stopWith(SIGTERM);
}

int TestServer::stopWith(int signal) {
  int status = -1;
  if (pid_ > 0) {
    kill(pid_, signal);
    status = waitExit(pid_);
    pid_ = -1;
  }
  if (outputReader_.joinable()) outputReader_.join();
  if (errorReader_.joinable()) errorReader_.join();
  return status;
}

std::string TestServer::errorOutput() const {
  std::lock_guard lock(outputMutex_);
  return errors_;
}

std::unique_ptr<httplib::Client> TestServer::client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client->set_keep_alive(true);
  client->set_read_timeout(30);
  client->set_write_timeout(30);
  client->set_connection_timeout(10);
  return client;
}

Reply TestServer::get(const std::string& path, const std::string& token) const {
  return toReply(client()->Get(path.c_str(), headersFor(token)));
}

Reply TestServer::post(const std::string& path, const nlohmann::json& body,
                       const std::string& token) const {
  return send("POST", path, body.dump(), "application/json", token);
}

Reply TestServer::put(const std::string& path, const nlohmann::json& body,
                      const std::string& token) const {
  return send("PUT", path, body.dump(), "application/json", token);
}

Reply TestServer::del(const std::string& path, const std::string& token) const {
  return toReply(client()->Delete(path.c_str(), headersFor(token)));
}

Reply TestServer::send(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& contentType, const std::string& token) const {
  return sendWithHeaders(method, path, headersFor(token), body, contentType);
}

Reply TestServer::sendWithHeaders(const std::string& method, const std::string& path,
                                  const httplib::Headers& headers, const std::string& body,
                                  const std::string& contentType) const {
  auto c = client();
  if (method == "POST") return toReply(c->Post(path.c_str(), headers, body, contentType.c_str()));
  if (method == "PUT") return toReply(c->Put(path.c_str(), headers, body, contentType.c_str()));
  if (method == "DELETE") {
    return toReply(c->Delete(path.c_str(), headers, body, contentType.c_str()));
  }
  if (method == "GET") return toReply(c->Get(path.c_str(), headers));
  throw std::invalid_argument("unsupported method " + method);
}

SignedIn TestServer::login(const std::string& email, const std::string& password) const {
  const Reply reply = post("/api/auth/login", {{"email", email}, {"password", password}});
  if (reply.status != 200) {
    throw std::runtime_error("login failed: " + std::to_string(reply.status) + " " + reply.body);
  }
  return SignedIn{reply.json.at("token").get<std::string>(), reply.json.at("user"), email,
                  password};
}

SignedIn TestServer::setupAndLogin() {
  if (!setUp_) {
    const Reply reply = post("/api/setup", {{"businessName", "Test Shop"},
                                            {"businessProfile", "RETAIL"},
                                            {"ownerName", "Owner"},
                                            {"ownerEmail", "owner@example.com"},
                                            {"ownerPassword", "owner-pass"}});
    if (reply.status != 200 && reply.status != 201) {
      throw std::runtime_error("setup failed: " + std::to_string(reply.status) + " " + reply.body);
    }
    setUp_ = true;
  }
  return login("owner@example.com", "owner-pass");
}

SignedIn TestServer::signIn(const std::string& role) {
  if (role == "SUPER_ADMIN") return setupAndLogin();
  if (!setUp_) setupAndLogin();
  ++userCount_;
  const std::string email = "user" + std::to_string(userCount_) + "@example.com";
  createUserInDb(role + " " + std::to_string(userCount_), email, "user-pass", role);
  return login(email, "user-pass");
}

std::string TestServer::createUserInDb(const std::string& name, const std::string& email,
                                       const std::string& password, const std::string& role) const {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("hashing failed");
  }
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  const std::string h = hex;
  const std::string id = h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-a" +
                         h.substr(17, 3) + "-" + h.substr(20, 12);

  if (onPostgres()) {
    insertUserOnPostgres(dbPath_, id, name, email, hash, role);
    return id;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath_.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  sqlite3_busy_timeout(db, 10000);
  const char* sql =
      "INSERT INTO users (id, tenant_id, staff_seq, staff_code, name, email, email_key, "
      "password_hash, role, active, created_at, created_ms) "
      "SELECT ?1, (SELECT id FROM tenants LIMIT 1), n, printf('EMP-%03d', n), ?2, ?3, lower(?3), "
      "?4, ?5, 1, strftime('%Y-%m-%dT%H:%M:%S.000+00:00', 'now'), "
      "CAST(strftime('%s', 'now') AS INTEGER) * 1000 "
      "FROM (SELECT COALESCE(MAX(staff_seq), 0) + 1 AS n FROM users)";
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, email.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, hash, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 5, role.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
  }
  const std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error("inserting the user failed: " + message);
  return id;
}

CloudShop addCloudShop(const TestServer& cloud, const std::string& name) {
  const RunResult added = runServerOnce({"cloud", "add-shop", name}, cloud.environment());
  if (added.status != 0) throw std::runtime_error("cloud add-shop failed: " + added.output);
  // The command prints "Shop id: <id>" and "Sync key: <key>" on lines of their own.
  const auto valueAfter = [&added](const std::string& label) {
    const auto at = added.output.find(label);
    if (at == std::string::npos) throw std::runtime_error("no " + label + "in: " + added.output);
    const auto start = at + label.size();
    return added.output.substr(start, added.output.find('\n', start) - start);
  };
  return {valueAfter("Shop id: "), valueAfter("Sync key: ")};
}

RunResult migrateDeploy(const TestServer& server) {
  return runServerOnce({"migrate", "deploy"}, {{"DATABASE_URL", server.databaseUrl()}});
}

}  // namespace orvanta::test
