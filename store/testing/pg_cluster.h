#pragma once
// A throw-away PostgreSQL cluster for the tests and the benchmark: initdb
// and pg_ctl in a temporary folder, listening on 127.0.0.1 only at a free
// port, stopped and removed when the object goes, and by a watcher process
// when the test process dies first. Run as root (as CI does), the cluster
// belongs to the unprivileged user nobody, since initdb refuses root.
#include <memory>
#include <string>

#include "store_location.h"

namespace talvik::testing {

struct PgClusterOptions {
  bool durable = false;
  // ssl=on with a certificate for 127.0.0.1 made for this cluster by
  // openssl, signed by a root certificate of its own (RootCertificate());
  // WrongRootCertificate() signed nothing of the cluster's.
  bool tls = false;
};

class PgCluster {
 public:
  // Starts a cluster, or leaves Available() false with Why() set.
  explicit PgCluster(bool durable = false);
  explicit PgCluster(const PgClusterOptions& options);
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool Available() const { return running_; }
  const std::string& Why() const { return why_; }
  int Port() const { return port_; }

  // Stops the server (fast: its clients are cut off) and starts it again on
  // the same port and data, for a test of a database lost for a while.
  bool Stop();
  bool Start();

  // A new empty database of the cluster, as a store location.
  StoreLocation NewDatabase();

  std::string RootCertificate() const { return folder_ + "/root.crt"; }
  std::string WrongRootCertificate() const { return folder_ + "/wrong-root.crt"; }

  // Runs one statement as the cluster's superuser in the given database
  // (a role with a password, a grant); empty on success, else the error.
  std::string Admin(const std::string& sql, const std::string& database = "postgres");

  // A login role that must give its password (SCRAM over 127.0.0.1);
  // every other role is trusted. Call before the cluster starts: only
  // through the constructor's options.
  static constexpr const char* kPasswordRole = "sesame";

  // One cluster for the whole test program, started on first use.
  static PgCluster& Shared();

  // Whether a cluster that will not start fails the test instead of
  // skipping it: under CI=true or TALVIK_REQUIRE_POSTGRES=1, where a skip
  // would count a test that never ran as passed.
  static bool Required();

 private:
  bool Run(const std::vector<std::string>& command, int timeoutMs);
  bool MakeCertificates(const std::string& data);
  std::string folder_;
  std::string bin_;
  bool asNobody_ = false;
  bool running_ = false;
  int port_ = 0;
  int databases_ = 0;
  int watcher_ = -1;
  std::string why_;
  std::string options_;  // the server's, for a start again
};

}  // namespace talvik::testing
