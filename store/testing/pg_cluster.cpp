/*
 * Runs a private PostgreSQL server for tests: it builds a cluster in a temporary folder, starts it
 * on a free loopback port, hands out new databases on it and removes it afterwards. The
 * constructor does this in a fixed order, and a step that fails returns before running_ is set.
 * Outside programs such as initdb, openssl and pg_ctl go through Run, which leaves the reason for
 * a failure in why_. A forked watcher process takes over the cleanup if the test process dies
 * without reaching the destructor.
 */
#include "pg_cluster.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <random>
#include <vector>

namespace talvik::testing {

namespace {

const char kUser[] = "talvik";

// TALVIK_PG_BIN wins and is taken as it is. Otherwise the first folder that holds initdb is used,
// so 15 is preferred to 16 and 17. An empty result makes the constructor give up.
std::string FindBin() {
  if (const char* env = std::getenv("TALVIK_PG_BIN")) return env;
  for (const char* dir : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/17/bin"})
    if (std::filesystem::exists(std::filesystem::path(dir) / "initdb")) return dir;
  return {};
}

// Binds the port on loopback and closes it again, so the answer holds for that moment and reserves
// nothing.
bool PortFree(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Random picks keep test processes running side by side from all trying the same port first. The
// next port must be free too: 41000 is returned only if 41001 can also be bound. 0 means that 200
// tries found none.
int FreePort() {
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> range(20000, 60000);
  for (int i = 0; i < 200; ++i) {
    const int p = range(pick);
    if (PortFree(p) && PortFree(p + 1)) return p;
  }
  return 0;
}

std::string RunuserPath() {
  for (const char* p : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

}  // namespace

// The values must match exactly: CI=true or TALVIK_REQUIRE_POSTGRES=1 counts, CI=1 does not.
bool PgCluster::Required() {
  const char* ci = std::getenv("CI");
  const char* require = std::getenv("TALVIK_REQUIRE_POSTGRES");
  return (ci != nullptr && std::string(ci) == "true") || (require != nullptr && std::string(require) == "1");
}

// True only when the program exits with status 0. A failure overwrites why_, so a caller that
// wants to keep an earlier reason must save it first; a success leaves why_ alone.
bool PgCluster::Run(const std::vector<std::string>& command, int timeoutMs) {
  std::vector<std::string> full = command;
  // As root, "pg_ctl -D x" becomes "runuser -u nobody -- pg_ctl -D x"; the "--" keeps runuser from
  // taking -D as its own option.
  if (asNobody_) full.insert(full.begin(), {RunuserPath(), "-u", "nobody", "--"});
  // These pointers lead into the strings of full, which must not change until the child has called
  // execvp.
  std::vector<char*> argv;
  for (std::string& s : full) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string output = folder_ + "/command.out";
  const pid_t child = ::fork();
  if (child < 0) {
    why_ = "fork failed";
    return false;
  }
  if (child == 0) {
    // Opened before the exec, so a program run as nobody writes through a descriptor it inherits
    // and needs no rights to the file.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // The limit counts sleeps of 20 ms, not clock time: 30000 allows 1500 of them before the child
  // is killed and reaped.
  for (int waited = 0;; waited += 20) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (waited >= timeoutMs) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      why_ = command[0] + " took longer than " + std::to_string(timeoutMs / 1000) + " s";
      return false;
    }
    ::usleep(20000);
  }
  // A program that could not be executed ends up here as well, through the child's exit status
  // 127.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    why_ = command[0] + " failed: " + text.str();
    return false;
  }
  return true;
}

PgCluster::PgCluster(bool durable) : PgCluster(PgClusterOptions{durable, false}) {}

bool PgCluster::MakeCertificates(const std::string& data) {
  // A root of our own signs the server's certificate for 127.0.0.1; a
  // second root signs nothing the server shows.
  std::ofstream(folder_ + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  const std::string ec = "ec", curve = "ec_paramgen_curve:prime256v1";
  for (const char* root : {"root", "wrong-root"}) {
    const std::string base = folder_ + "/" + root;
    if (!Run({"openssl", "req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", base + ".key", "-out",
              base + ".crt", "-days", "2", "-subj", std::string("/CN=talvik test ") + root},
             30000))
      return false;
  }
  // The order matters: key and request, then the root's signature, then the mode. PostgreSQL
  // refuses a private key that others can read, hence 0600. Under root, Run makes nobody the key's
  // owner, the same user the server runs as.
  return Run({"openssl", "req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", data + "/server.key", "-out",
              folder_ + "/server.csr", "-subj", "/CN=127.0.0.1"},
             30000) &&
         Run({"openssl", "x509", "-req", "-in", folder_ + "/server.csr", "-CA", folder_ + "/root.crt", "-CAkey",
              folder_ + "/root.key", "-CAcreateserial", "-out", data + "/server.crt", "-days", "2", "-extfile",
              folder_ + "/san.ext"},
             30000) &&
         ::chmod((data + "/server.key").c_str(), 0600) == 0;
}

std::string PgCluster::Admin(const std::string& sql, const std::string& database) {
  std::string error;
  {
    // The connection and its query live in this inner block because Qt wants them gone before
    // removeDatabase is called.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg-cluster-sql"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port_);
    db.setUserName(QString::fromLatin1(kUser));
    db.setDatabaseName(QString::fromStdString(database));
    if (!db.open()) {
      error = db.lastError().text().toStdString();
    } else {
      QSqlQuery q(db);
      if (!q.exec(QString::fromStdString(sql))) error = q.lastError().text().toStdString();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("pg-cluster-sql"));
  return error;
}

PgCluster::PgCluster(const PgClusterOptions& given) {
  const bool durable = given.durable;
  bin_ = FindBin();
  if (bin_.empty()) {
    why_ = "no PostgreSQL server binaries (/usr/lib/postgresql/*/bin; Debian package postgresql-15)";
    return;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    why_ = "no Qt PostgreSQL driver (Debian package libqt6sql6-psql)";
    return;
  }
  char pattern[] = "/tmp/talvik-pg-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    why_ = "no temporary folder";
    return;
  }
  // Once this is set, the destructor removes the folder, even if a later step gives up.
  folder_ = pattern;
  if (::geteuid() == 0) {
    // initdb refuses root: the cluster is nobody's.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || RunuserPath().empty()) {
      why_ = "running as root without the user nobody or runuser: no unprivileged owner for the cluster";
      return;
    }
    // mkdtemp makes the folder accessible to its owner alone, so nobody could not enter it without
    // this.
    if (::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      why_ = "cannot give the cluster folder to nobody";
      return;
    }
    asNobody_ = true;
  }
  const std::string data = folder_ + "/data";
  if (!Run({bin_ + "/initdb", "-D", data, "-U", kUser, "-A", "trust", "-E", "UTF8", "--no-locale", "--no-sync"},
           120000))
    return;
  {
    // The password role first: pg_hba takes the first line that fits.
    std::ifstream in(data + "/pg_hba.conf");
    std::stringstream rest;
    rest << in.rdbuf();
    in.close();
    // The old text is read in full before this truncates the file. The trust lines of initdb
    // follow, so kUser still connects without a password.
    std::ofstream(data + "/pg_hba.conf") << "host all " << kPasswordRole << " 127.0.0.1/32 scram-sha-256\n"
                                         << rest.str();
  }
  if (given.tls && !MakeCertificates(data)) return;
  port_ = FreePort();
  if (port_ == 0) {
    why_ = "no free port in 20000..60000";
    return;
  }
  // The socket folder is the cluster's own, since the server's user may not be able to write to
  // the default one.
  std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                        " -c unix_socket_directories=" + folder_ + " -c max_connections=50";
  if (!durable) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  if (given.tls) options += " -c ssl=on -c ssl_cert_file=" + data + "/server.crt -c ssl_key_file=" + data + "/server.key";
  options_ = options;
  // pg_ctl waits up to 60 s and Run 90 s, so pg_ctl can normally report its own failure before Run
  // kills it.
  if (!Run({bin_ + "/pg_ctl", "-D", data, "-l", folder_ + "/log", "-w", "-t", "60", "-o", options, "start"}, 90000)) {
    // A start that timed out may have left its server running: never remove the folder under it.
    const std::string startFailure = why_;
    Run({bin_ + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "-t", "30", "stop"}, 40000);
    why_ = startFailure;  // the start's reason, not the stop's
    return;
  }
  running_ = true;
  // Should this process die without its destructor, the watcher stops the
  // cluster and removes the folder.
  const pid_t parent = ::getpid();
  const pid_t w = ::fork();
  // The watcher works on its copies of the members. Signal 0 delivers nothing and only tests once
  // a second whether the parent exists.
  if (w == 0) {
    ::setsid();
    while (::kill(parent, 0) == 0) ::sleep(1);
    std::vector<std::string> stop{bin_ + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "-t", "30", "stop"};
    if (asNobody_) stop.insert(stop.begin(), {RunuserPath(), "-u", "nobody", "--"});
    std::vector<char*> argv;
    for (std::string& s : stop) argv.push_back(s.data());
    argv.push_back(nullptr);
    // A second fork, because execvp would replace the watcher, which still has the folder to
    // remove.
    const pid_t c = ::fork();
    if (c == 0) {
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(c, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    ::_exit(0);
  }
  watcher_ = w;
}

PgCluster::~PgCluster() {
  // running_ stays true after Stop(), so a cluster already stopped gets both attempts, and they
  // fail without effect.
  if (running_) {
    Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "fast", "-w", "-t", "30", "stop"}, 40000) ||
        Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "-t", "30", "stop"}, 40000);
  }
  // The watcher is ended only after the server has been stopped, so a death during the stop is
  // still covered.
  if (watcher_ > 0) {
    ::kill(watcher_, SIGKILL);
    ::waitpid(watcher_, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

bool PgCluster::Stop() {
  return running_ && Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "fast", "-w", "-t", "30", "stop"}, 40000);
}

// Uses the saved options_, so the server returns on the same port and earlier locations stay
// valid.
bool PgCluster::Start() {
  return running_ &&
         Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/log", "-w", "-t", "60", "-o", options_, "start"},
             90000);
}

StoreLocation PgCluster::NewDatabase() {
  // Process 4321 gets t4321_1, then t4321_2. The leading letter lets the name stand unquoted in
  // CREATE DATABASE.
  const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg-cluster-admin"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port_);
    db.setUserName(QString::fromLatin1(kUser));
    db.setDatabaseName(QStringLiteral("postgres"));
    if (db.open()) QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE %1").arg(QString::fromStdString(name)));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("pg-cluster-admin"));
  StoreLocation l;
  l.driver = StoreDriver::Postgres;
  l.host = QStringLiteral("127.0.0.1");
  l.port = port_;
  l.user = QString::fromLatin1(kUser);
  l.database = QString::fromStdString(name);
  return l;
}

PgCluster& PgCluster::Shared() {
  // Built on the first call and destroyed at normal process exit, so the tests of one process pay
  // for initdb once.
  static PgCluster cluster;
  return cluster;
}

}  // namespace talvik::testing
