/*
 * Gives a test process a PostgreSQL cluster of its own and runs single statements through libpq.
 * The first request for a database builds the Cluster: a temporary folder, initdb, a server on a
 * loopback port, then a watchdog process. Later requests reuse it and just create another
 * database. Cleanup belongs to the watchdog, which blocks on a pipe until the test process closes
 * its end, by the exit handler or by dying, then stops the server and deletes the folder.
 */
#include "private_postgres.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace orvanta::test {

namespace {

namespace fs = std::filesystem;

const char* kUser = "orvanta";

// Debian keeps the server binaries out of PATH, one folder per major version.
std::string binFolder() {
  if (const char* given = std::getenv("ORVANTA_PG_BIN"); given != nullptr && *given != '\0') {
    return given;
  }
  std::string best;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = entry.path() / "bin";
    // Versions are compared as numbers: as text, 9 would beat 16. best ends in /bin, so its
    // parent's name is the version.
    if (fs::exists(bin / "pg_ctl") && fs::exists(bin / "initdb") &&
        (best.empty() || std::stoi(entry.path().filename().string()) >
                             std::stoi(fs::path(best).parent_path().filename().string()))) {
      best = bin.string();
    }
  }
  if (best.empty()) {
    throw std::runtime_error(
        "PostgreSQL server binaries (initdb, pg_ctl) not found under /usr/lib/postgresql; install "
        "the postgresql package or set ORVANTA_PG_BIN");
  }
  return best;
}

// initdb and postgres refuse to run as root; the cluster then belongs to the
// postgres account that Debian's package creates.
struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  bool switchUser = false;
};

Owner clusterOwner() {
  Owner owner;
  if (geteuid() != 0) return owner;
  const passwd* account = getpwnam("postgres");
  if (account == nullptr) throw std::runtime_error("running as root and no postgres account");
  owner.uid = account->pw_uid;
  owner.gid = account->pw_gid;
  owner.switchUser = true;
  return owner;
}

// Runs a program (as the cluster's owner) and waits; answers its exit status.
int runAs(const Owner& owner, const std::vector<std::string>& args, const std::string& logPath) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    if (owner.switchUser) {
      // The order matters: setuid comes last because once root is given up the process may no
      // longer change its groups.
      if (fchown(log, owner.uid, owner.gid) != 0 || setgroups(0, nullptr) != 0 ||
          setgid(owner.gid) != 0 || setuid(owner.uid) != 0) {
        // _exit, here and after execv, ends the forked copy without running the exit handlers and
        // stream flushes it inherited from the parent.
        _exit(126);
      }
    }
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    // execv takes mutable pointers ending in a null one and does no PATH search, so args[0] must
    // be a path. copy isn't changed after this, which keeps the pointers valid.
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal answers 128 plus its number, as shells do: SIGKILL (9) gives 137,
  // which can't be taken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0, from the zeroed address, has the kernel pick a port; getsockname then reads which one
  // it was.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

std::string percentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // unsigned char keeps bytes above 127 non-negative, as isalnum and the hex index need. An @
  // (0x40) becomes %40; left bare, it could be taken for the end of the password in the URL.
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class Cluster {
 public:
  Cluster() {
    const std::string bin = binFolder();
    owner_ = clusterOwner();
    char pattern[] = "/tmp/orvanta-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    fs::create_directory(folder_ + "/sock");
    // mkdtemp makes the folder with mode 0700, so the postgres account couldn't enter it while
    // root owns it.
    if (owner_.switchUser) {
      if (chown(folder_.c_str(), owner_.uid, owner_.gid) != 0 ||
          chown((folder_ + "/sock").c_str(), owner_.uid, owner_.gid) != 0) {
        throw std::runtime_error("could not hand the cluster folder to postgres");
      }
    }
    // A throwaway password with characters that need escaping in a URL.
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    unsigned char raw[12];
    randombytes_buf(raw, sizeof raw);
    char hex[25];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    password_ = std::string(hex) + "@:/%' x";
    const std::string pwfile = folder_ + "/pw";
    {
      std::ofstream out(pwfile);
      out << password_ << "\n";
    }
    chmod(pwfile.c_str(), 0600);
    if (owner_.switchUser && chown(pwfile.c_str(), owner_.uid, owner_.gid) != 0) {
      throw std::runtime_error("could not hand the password file to postgres");
    }
    const std::string log = folder_ + "/log";
    if (runAs(owner_,
              {bin + "/initdb", "-D", folder_ + "/data", "-U", kUser, "--pwfile=" + pwfile,
               "--auth=scram-sha-256", "--no-locale", "--encoding=UTF8", "--no-sync",
               "--no-instructions"},
              log) != 0) {
      throw std::runtime_error("initdb failed; see " + log);
    }
    fs::remove(pwfile);
    port_ = freePort();
    pgCtl_ = bin + "/pg_ctl";
    // pg_ctl gets these as one string that is split at blanks, so the folder path must contain
    // none; the mkdtemp pattern has none.
    const std::string options = "-p " + std::to_string(port_) + " -k " + folder_ +
                                "/sock -c listen_addresses=127.0.0.1 -c max_connections=200";
    // -w waits, up to 60 seconds, until the server is ready, so createDatabase can connect as soon
    // as the constructor returns.
    if (runAs(owner_,
              {pgCtl_, "-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t", "60",
               "-o", options, "start"},
              log) != 0) {
      fs::remove_all(folder_);
      throw std::runtime_error("pg_ctl start failed; see " + log);
    }
    startWatchdog();
  }

  ~Cluster() {
    // Closing the pipe tells the watchdog to stop the cluster; wait for it.
    if (watchdogPipe_ >= 0) close(watchdogPipe_);
    // Waiting before the close would hang, each process waiting for the other. Once waitpid
    // returns the child, its stop and its folder removal are over.
    if (watchdog_ > 0) {
      int status = 0;
      while (waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  std::string adminUrl(const std::string& db) const {
    return "postgresql://" + std::string(kUser) + ":" + percentEncoded(password_) +
           "@127.0.0.1:" + std::to_string(port_) + "/" + db;
  }

  std::string createDatabase() {
    static std::atomic<int> next{0};
    const std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++next);
    // The name is made here from digits; nothing outside reaches this text.
    const PgResult made = runPostgresSql(adminUrl("postgres"), "CREATE DATABASE " + name);
    if (!made.error.empty()) throw std::runtime_error("CREATE DATABASE failed: " + made.error);
    return adminUrl(name);
  }

 private:
  void startWatchdog() {
    int fds[2];
    // Close-on-exec keeps the write end out of programs this process starts later; one that held
    // it would keep the pipe open after the test process had died.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      // Outlives a test killed by a signal: its own session, deaf to Ctrl-C.
      setsid();
      signal(SIGINT, SIG_IGN);
      signal(SIGTERM, SIG_IGN);
      signal(SIGHUP, SIG_IGN);
      // The child's own copy of the write end must go, or read would never see the end of the
      // pipe.
      close(fds[1]);
      char c = 0;
      while (read(fds[0], &c, 1) > 0 || errno == EINTR) {
      }
      runAs(owner_, {pgCtl_, "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"},
            "/dev/null");
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
      _exit(0);
    }
    close(fds[0]);
    watchdog_ = pid;
    watchdogPipe_ = fds[1];
  }

  Owner owner_;
  std::string folder_;
  std::string password_;
  std::string pgCtl_;
  int port_ = 0;
  pid_t watchdog_ = -1;
  int watchdogPipe_ = -1;
};

std::mutex clusterMutex;
std::unique_ptr<Cluster> cluster;

}  // namespace

bool postgresRequested() {
  const char* value = std::getenv("ORVANTA_TEST_DATABASE");
  return value != nullptr && std::string(value) == "postgresql";
}

std::string freshPostgresDatabase() {
  std::lock_guard lock(clusterMutex);
  // Checked under the lock, so two threads can't both build a cluster. If the constructor throws,
  // cluster stays null and the next call tries again.
  if (!cluster) {
    cluster = std::make_unique<Cluster>();
    std::atexit([] { cluster.reset(); });
  }
  return cluster->createDatabase();
}

PgResult runPostgresSql(const std::string& url, const std::string& statement) {
  PgResult result;
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    result.error = PQerrorMessage(conn);
    // A PGconn needs PQfinish even when the connection failed. The message lives inside it, so it
    // is copied first.
    PQfinish(conn);
    return result;
  }
  PGresult* answer = PQexec(conn, statement.c_str());
  const ExecStatusType status = PQresultStatus(answer);
  // No row, a NULL and a command without rows all leave value empty, so callers tell failure by
  // error alone.
  if (status == PGRES_TUPLES_OK) {
    if (PQntuples(answer) > 0 && PQnfields(answer) > 0 && PQgetisnull(answer, 0, 0) == 0) {
      result.value = PQgetvalue(answer, 0, 0);
    }
  } else if (status != PGRES_COMMAND_OK) {
    result.error = PQresultErrorMessage(answer);
  }
  PQclear(answer);
  PQfinish(conn);
  return result;
}

}  // namespace orvanta::test
