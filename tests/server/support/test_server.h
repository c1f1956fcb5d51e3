#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::test {

// One answer of the server under test.
struct Reply {
  int status = 0;
  std::string body;
  std::string contentType;
  // The body read as JSON (null when it is not JSON).
  nlohmann::json json;
  // json["error"] as text, "" when absent.
  std::string error() const;
};

// Which database a server under test runs on.
enum class TestDatabase {
  AsRequested,  // PostgreSQL under ORVANTA_TEST_DATABASE=postgresql, else SQLite
  Sqlite,  // a SQLite file whatever is requested (a shop's server beside a cloud on PostgreSQL)
};

struct SignedIn {
  std::string token;
  nlohmann::json user;  // the AppUser object of the login answer
  std::string email;
  std::string password;
};

// The real orvanta-server on a free port with a fresh database in a new
// temporary folder (with ORVANTA_TEST_DATABASE=postgresql, a fresh database
// of a private PostgreSQL cluster instead, see private_postgres.h): `migrate deploy` first, then
// the server with PORT=0; the port is read from its first output line. The process is stopped
// (SIGTERM) and the folder removed when the object goes.
class TestServer {
 public:
  // extraEnv is added to the server's environment (e.g. ORVANTA_NOW); args follow the binary's
  // name when it serves (e.g. {"cloud"}).
  explicit TestServer(std::map<std::string, std::string> extraEnv = {},
                      std::vector<std::string> args = {},
                      TestDatabase database = TestDatabase::AsRequested);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // The server process (for tools that read its memory figures).
  int pid() const { return pid_; }
  // The SQLite file, or on PostgreSQL the database's postgresql:// URL.
  const std::string& dbPath() const { return dbPath_; }
  bool onPostgres() const { return dbPath_.rfind("postgresql://", 0) == 0; }
  // The DATABASE_URL the server runs with (for running the binary again on the same data).
  std::string databaseUrl() const { return onPostgres() ? dbPath_ : "file:" + dbPath_; }
  const std::string& folder() const { return folder_; }
  // The environment the server runs with (database, secret, port and extraEnv), for running the
  // binary's other commands on the same database.
  const std::map<std::string, std::string>& environment() const { return env_; }
  // Everything the server wrote to standard error so far.
  std::string errorOutput() const;

  // A client for this server (keep-alive on, 30 s timeouts).
  std::unique_ptr<httplib::Client> client() const;

  // JSON requests; token adds "Authorization: Bearer"; every request carries
  // "x-terminal-id: test-terminal".
  Reply get(const std::string& path, const std::string& token = {}) const;
  Reply post(const std::string& path, const nlohmann::json& body,
             const std::string& token = {}) const;
  Reply put(const std::string& path, const nlohmann::json& body,
            const std::string& token = {}) const;
  Reply del(const std::string& path, const std::string& token = {}) const;
  // Any method with a raw body and content type (malformed JSON, bytes).
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& contentType, const std::string& token = {}) const;
  // Any method with exactly these headers, none added (not even the terminal id): another till,
  // a till without an id, an Idempotency-Key.
  Reply sendWithHeaders(const std::string& method, const std::string& path,
                        const httplib::Headers& headers, const std::string& body = {},
                        const std::string& contentType = "application/json") const;

  // Runs POST /api/setup once (business "Test Shop", owner "Owner",
  // owner@example.com / "owner-pass") and signs the owner in.
  SignedIn setupAndLogin();
  // A signed-in user of the role: the super admin for "SUPER_ADMIN", else a
  // new account of that role (the business is set up first when needed).
  SignedIn signIn(const std::string& role);
  SignedIn login(const std::string& email, const std::string& password) const;

  // Inserts an account straight into the database (name, e-mail, password,
  // role), with the next staff code. Needs a set-up business. Answers the id.
  std::string createUserInDb(const std::string& name, const std::string& email,
                             const std::string& password, const std::string& role) const;

  // Stops the server now (SIGTERM) and answers its exit status.
  int stop();
  // Kills the server as a power cut would (SIGKILL) and answers its exit status.
  int kill9();
  // Starts the server again on the same database (after stop() or kill9()); the port changes.
  void restart();
  // Stops the server and starts it again with its clock at `now` (ORVANTA_NOW): the way a test
  // crosses midnight. Sessions stay valid.
  void restartAt(const std::string& now);

 private:
  void start();
  int stopWith(int signal);

  std::map<std::string, std::string> env_;
  std::vector<std::string> args_;
  std::string folder_;
  std::string dbPath_;
  int pid_ = -1;
  int port_ = 0;
  bool setUp_ = false;
  int userCount_ = 0;
  std::thread outputReader_;
  std::thread errorReader_;
  mutable std::mutex outputMutex_;
  std::string errors_;
};

// Runs the server binary once with the given arguments and environment;
// answers the exit status and the combined output.
struct RunResult {
  int status = -1;
  std::string output;
};
RunResult runServerOnce(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env);

// A shop record made on a cloud server with "cloud add-shop": its id and its sync key.
struct CloudShop {
  std::string id;
  std::string key;
};
// Throws std::runtime_error, with the command's output, when the command fails.
CloudShop addCloudShop(const TestServer& cloud, const std::string& name);

// Runs `migrate deploy` on the server's database (stop the server first to upgrade a database
// whose schema a test took back).
RunResult migrateDeploy(const TestServer& server);

// A JWT secret for tests.
inline constexpr const char* kTestSecret = "test-secret-0123456789-abcdefghijklmnopqrstuvwxyz";

}  // namespace orvanta::test
