// Pollers of one shared round as separate talvarc-cli processes against
// simulated meters on TCP (metersim --tcp-listen) and a real store: a
// throw-away PostgreSQL cluster on 127.0.0.1 (or a SQLite file): every node
// read and stored once, whatever happens to a poller or to the database.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "cp1251.h"
#include "metersim_process.h"
#include "need_postgres.h"
#include "pg_cluster.h"
#include "reading_store.h"
#include "round_store.h"

namespace talvik::cli {
namespace {

using talvik::cli::testing::CliProcess;
using talvik::testing::MeterSimProcess;
using talvik::testing::PgCluster;
using Clock = std::chrono::steady_clock;

// Starts real talvarc-cli processes that share a round in one store, disturbs them, and then reads
// the store to see what was recorded. A test first picks the store with UsePostgres or UseSqlite,
// then calls Nodes to start the simulated meters and import their addresses, and then starts
// pollers. The processes reach the store through url_, while the test's own queries go through
// where_. Most scenarios wait for a certain state of round_nodes before they interfere, and end by
// comparing the identifications per meter serial with one for each node.
std::string NodeName(int n) { return "Узел " + std::to_string(n); }
// Node 3 has serial "403". Nodes gives it to the simulator as param 0, and Identifications finds
// it again as the meter's serial, which ties a stored job to its node.
std::string Serial(int n) { return std::to_string(400 + n); }

class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/talvik-poll-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    std::filesystem::create_directories(home_ / "arc");
  }
  void TearDown() override {
    // The processes go first, so that none is still using the directory when it is removed. The
    // error_code form of remove_all does not throw on a file system error, so cleaning up cannot
    // hide the test's own result.
    pollers_.clear();  // killed if still running
    sims_.clear();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Nodes 1..good as simulated meters (serial 400 + n), then `dead` nodes on
  // a port nothing listens on; written as <home>/gsm_csd.ini and imported.
  void Nodes(int good, int dead, const std::vector<std::string>& simArgs = {}) {
    // A simulator is started on a port the system picks and stopped again. Its address is then
    // well formed but has no listener, so connections to it are refused quickly instead of timing
    // out.
    MeterSimProcess refusing({"--tcp-listen", "0"});
    const std::string refused = refusing.TcpAddress();
    refusing.Stop();
    std::ofstream ini(home_ / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=" << good + dead << "\r\n";
    for (int n = 1; n <= good + dead; ++n) {
      // Every node starts with the refused address, and the first `good` ones replace it with that
      // of their own simulator. With good = 6 and dead = 1, node 7 keeps it.
      std::string address = refused;
      if (n <= good) {
        std::vector<std::string> args{"--tcp-listen", "0", "--set", "param 0 " + Serial(n)};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        sims_.push_back(std::make_unique<MeterSimProcess>(args));
        address = sims_.back()->TcpAddress();
      }
      ini << "name_u" << n << "=" << Cp1251(NodeName(n)) << "\r\nip_" << n << "=" << address << "\r\n";
    }
    // The file must be flushed and closed before the import starts, since another process reads
    // it.
    ini.close();
    // The import writes to the store named by Db(), so UsePostgres or UseSqlite has to be called
    // before Nodes.
    CliProcess import(home_, {QStringLiteral("nodes"), QStringLiteral("import"), Db()});
    ASSERT_TRUE(import.Finish(30000));
    ASSERT_EQ(import.ExitCode(), 0) << import.Err();
  }

  QString Db() const { return QStringLiteral("--db=") + url_; }

  // A poller of the round; its jobs: the identification and the current values.
  CliProcess& Poller(const QString& round, QStringList extra, QStringList jobs = {QStringLiteral("--current")}) {
    QStringList args{QStringLiteral("poll"), QStringLiteral("--round"), round, Db()};
    args << jobs << extra;
    // The vector holds pointers, so the reference returned stays valid when later pollers make the
    // vector grow.
    pollers_.push_back(std::make_unique<CliProcess>(home_, args));
    return *pollers_.back();
  }

  // A query's first value from a connection of the test's own.
  int Value(const QString& sql) {
    ReadingStore store(where_);
    // Failure to open or to query gives -1, which no count can equal, so a WaitFor condition
    // simply stays false while the database cannot be reached.
    if (!store.Open(ReadingStore::OpenMode::ReadOnly).isEmpty()) return -1;
    QSqlQuery q(store.Database());
    if (!q.exec(sql) || !q.next()) return -1;
    return q.value(0).toInt();
  }
  int InState(const char* state) {
    // Counts over the whole table without naming a round. That works because each test runs a
    // single round in its store; a second round would be counted in.
    return Value(QStringLiteral("SELECT COUNT(*) FROM round_nodes WHERE state = '%1'").arg(QString::fromLatin1(state)));
  }
  // Waits at most `ms` for the condition, looking every 50 ms.
  bool WaitFor(const std::function<bool()>& condition, int ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (condition()) return true;
      QThread::msleep(50);
    }
    // One more look after the deadline, so a condition that came true during the last 50 ms sleep
    // still counts.
    return condition();
  }
  // The identifications stored per meter serial.
  std::map<std::string, int> Identifications() {
    std::map<std::string, int> out;
    ReadingStore store(where_);
    if (!store.Open(ReadingStore::OpenMode::ReadOnly).isEmpty()) return out;
    QSqlQuery q(store.Database());
    // A meter with no identification has no entry at all, rather than a zero.
    if (!q.exec(QStringLiteral("SELECT m.serial, COUNT(*) FROM jobs j JOIN meters m ON m.id = j.meter_id"
                               " WHERE j.kind = 'identification' GROUP BY m.serial")))
      return out;
    while (q.next()) out[q.value(0).toString().toStdString()] = q.value(1).toInt();
    return out;
  }
  // The expected map for Identifications: for good = 2 it is 401 and 402, each with 1. Comparing
  // whole maps catches a missing node, one stored twice and an unknown serial in one check.
  std::map<std::string, int> EachOnce(int good) {
    std::map<std::string, int> m;
    for (int n = 1; n <= good; ++n) m[Serial(n)] = 1;
    return m;
  }

  void UsePostgres(PgCluster& cluster) {
    where_ = cluster.NewDatabase();
    // where_ and url_ must name the same database: the pollers get the URL, the test connects with
    // where_.
    url_ = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(where_.user).arg(where_.port).arg(where_.database);
  }
  void UseSqlite() {
    where_.driver = StoreDriver::Sqlite;
    where_.file = home_ / "talvik.sqlite";
    url_ = QStringLiteral("sqlite:") + QString::fromStdString(where_.file.string());
  }

  std::filesystem::path home_;
  StoreLocation where_;
  QString url_;
  std::vector<std::unique_ptr<MeterSimProcess>> sims_;
  // Kept by the fixture, not by the test body, so that pollers still running after a failed ASSERT
  // are ended in TearDown.
  std::vector<std::unique_ptr<CliProcess>> pollers_;
};

const QStringList kTwoSlots{QStringLiteral("--parallel"), QStringLiteral("2")};

TEST_F(PollTest, ThreePollersReadEveryNodeOnceAndOneKilledLeavesItsNodesToTheOthers) {
  PgCluster cluster;
  TALVIK_NEED_POSTGRES(cluster);
  UsePostgres(cluster);
  const int nodes = 24;
  Nodes(nodes, 0);
  // A short lease of 5 s, because the nodes of the killed poller become free only when their lease
  // runs out.
  const QStringList lease = kTwoSlots + QStringList{QStringLiteral("--lease"), QStringLiteral("5")};
  for (int i = 0; i < 3; ++i) Poller(QStringLiteral("r1"), lease);
  // Mid-round, with nodes still leased: the first poller is killed outright.
  ASSERT_TRUE(WaitFor([&] { return InState("done") >= 6 && InState("leased") >= 4; }, 60000));
  // SIGKILL cannot be caught, so the poller has no chance to give its leases back, unlike with
  // SIGTERM in the next test.
  pollers_[0]->Signal(SIGKILL);
  const Clock::time_point killed = Clock::now();
  for (std::size_t i = 1; i < 3; ++i) {
    ASSERT_TRUE(pollers_[i]->Finish(120000));
    EXPECT_EQ(pollers_[i]->ExitCode(), 0) << pollers_[i]->Err();
  }
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(5 + 30)) << "the lease plus 30 s";
  EXPECT_EQ(InState("done"), nodes);
  EXPECT_EQ(Identifications(), EachOnce(nodes));
  // tries counts the claims of a node: 1 for the first poller, 2 once another has taken the node
  // over.
  EXPECT_NE(Value(QStringLiteral("SELECT MAX(tries) FROM round_nodes")), 1) << "no node was taken over";

  CliProcess rounds(home_, {QStringLiteral("rounds"), Db()});
  ASSERT_TRUE(rounds.Finish(30000));
  EXPECT_EQ(rounds.ExitCode(), 0);
  EXPECT_NE(rounds.Out().find("r1        24       24           0         0          0"), std::string::npos)
      << rounds.Out();
}

TEST_F(PollTest, SigtermGivesThePollersLeasesBackAtOnceAndAnotherFinishesTheRound) {
  PgCluster cluster;
  TALVIK_NEED_POSTGRES(cluster);
  UsePostgres(cluster);
  Nodes(6, 0);
  CliProcess& first = Poller(QStringLiteral("r"), kTwoSlots);  // the default lease: 600 s
  // At least one node must be leased when the signal arrives, or there would be nothing to give
  // back.
  ASSERT_TRUE(WaitFor([&] { return InState("done") >= 1 && InState("leased") >= 1; }, 60000));
  first.Signal(SIGTERM);
  ASSERT_TRUE(first.Finish(20000));
  // 143 is 128 + 15, the usual shell code for a process ended by SIGTERM.
  EXPECT_EQ(first.ExitCode(), 143) << first.Err();
  EXPECT_EQ(InState("leased"), 0) << "leases given back without waiting 600 s";
  EXPECT_NE(first.Err().find("остановлено сигналом: узлов возвращено в обход: "), std::string::npos) << first.Err();
  const int done = InState("done");
  // With no node leased and none failed, whatever is not done must be pending: with 2 done, 4 are
  // left for the second poller.
  EXPECT_EQ(InState("pending"), 6 - done);

  CliProcess& second = Poller(QStringLiteral("r"), kTwoSlots);
  ASSERT_TRUE(second.Finish(60000));
  EXPECT_EQ(second.ExitCode(), 0) << second.Err();
  EXPECT_EQ(InState("done"), 6);
  EXPECT_EQ(Identifications(), EachOnce(6));
}

TEST_F(PollTest, TheDatabaseStoppedFor20SecondsMidRoundLosesNothingAndDoublesNothing) {
  PgCluster cluster;
  TALVIK_NEED_POSTGRES(cluster);
  UsePostgres(cluster);
  const int nodes = 12;
  Nodes(nodes, 0);
  // The 60 s lease is longer than the 20 s stop, so the outage alone does not make the nodes free
  // for the other poller.
  const QStringList lease = kTwoSlots + QStringList{QStringLiteral("--lease"), QStringLiteral("60")};
  for (int i = 0; i < 2; ++i) Poller(QStringLiteral("r"), lease);
  ASSERT_TRUE(WaitFor([&] { return InState("done") >= 2; }, 60000));
  ASSERT_TRUE(cluster.Stop());
  QThread::sleep(20);
  ASSERT_TRUE(cluster.Start());
  for (auto& p : pollers_) {
    ASSERT_TRUE(p->Finish(120000));
    EXPECT_EQ(p->ExitCode(), 0) << p->Err();
    // Both pollers must report the loss and the recovery, which also proves that the stop really
    // reached each of them mid-round.
    EXPECT_NE(p->Err().find("talvarc-cli: связь с базой потеряна ("), std::string::npos) << p->Err();
    EXPECT_NE(p->Err().find("talvarc-cli: связь с базой восстановлена\n"), std::string::npos) << p->Err();
  }
  EXPECT_EQ(InState("done"), nodes);
  EXPECT_EQ(Identifications(), EachOnce(nodes));
}

TEST_F(PollTest, APollerPausedPastItsLeaseFindsItsNodeTakenOverEndsItsExchangesAndStoresNothing) {
  PgCluster cluster;
  TALVIK_NEED_POSTGRES(cluster);
  UsePostgres(cluster);
  // Every answer 400 ms late: the current values alone take over 20 s.
  Nodes(1, 0, {"--answer-delay-ms", "400"});
  CliProcess& paused = Poller(QStringLiteral("r"), {QStringLiteral("--parallel"), QStringLiteral("1"),
                                                    QStringLiteral("--lease"), QStringLiteral("5")});
  ASSERT_TRUE(WaitFor([&] { return InState("leased") == 1; }, 30000));
  // SIGSTOP freezes the whole process, so it cannot renew its lease. Six seconds of sleep then
  // pass the 5 s lease.
  paused.Signal(SIGSTOP);
  QThread::sleep(6);  // past the lease: another poller takes the node
  ReadingStore store(where_);
  ASSERT_TRUE(store.Open().isEmpty());
  // The test itself plays the second poller through RoundStore, so it decides exactly when the
  // node is taken and when it is finished.
  poll::RoundStore other(store);
  // The jobs text must equal what the paused poller started the round with, its default --current
  // plus the identification; a round refuses a poller with other jobs.
  ASSERT_TRUE(other.Join(QStringLiteral("r"), QStringLiteral("identification current")).Ok());
  std::optional<poll::ClaimedNode> taken;
  ASSERT_TRUE(other.Claim({"other-host", 1}, 600, false, taken).Ok());
  ASSERT_TRUE(taken);
  // The paused poller's claim was the first try, this one is the second.
  EXPECT_EQ(taken->tries, 2);
  paused.Signal(SIGCONT);
  const Clock::time_point resumed = Clock::now();
  // Its first renewal finds the lease gone: its exchanges end, its store is
  // refused, and it waits for the round, which ends with the new owner's node.
  QThread::sleep(5);
  poll::NodeEnd end{};
  ASSERT_TRUE(other.Finish(*taken, {}, true, {}, 2, 0, end).Ok());
  ASSERT_TRUE(paused.Finish(60000));
  // Reading to the end would take over 20 s at 400 ms an answer, so ending within 15 s shows that
  // the exchanges were cut short.
  EXPECT_LT(Clock::now() - resumed, std::chrono::seconds(15)) << "the current values were read to their end";
  EXPECT_EQ(paused.ExitCode(), 0) << paused.Err();
  EXPECT_NE(paused.Err().find("talvarc-cli: узел \"Узел 1\": аренда узла истекла, показания не записаны\n"),
            std::string::npos)
      << paused.Err();
  // Finish above closes the node without storing a reading, so any row here could only come from
  // the paused poller.
  EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM jobs")), 0) << "nothing of the paused poller stored";
}

TEST_F(PollTest, SqliteTwoPollersOnOneHostAndANodeThatAlwaysFailsEndsFailedAndNamed) {
  UseSqlite();
  const int good = 6;
  Nodes(good, 1);
  const QStringList args = kTwoSlots + QStringList{QStringLiteral("--retries"), QStringLiteral("1"),
                                                   QStringLiteral("--lease"), QStringLiteral("10")};
  for (int i = 0; i < 2; ++i) Poller(QStringLiteral("desk"), args);
  std::string err;
  for (auto& p : pollers_) {
    ASSERT_TRUE(p->Finish(120000));
    // Both pollers end with 1, whichever of them tried the dead node, because the code reflects
    // the round and not just a poller's own nodes.
    EXPECT_EQ(p->ExitCode(), 1) << p->Err();
    // The two tries of node 7 may fall to different pollers, so the messages are looked for in the
    // joined output.
    err += p->Err();
  }
  EXPECT_EQ(InState("done"), good);
  EXPECT_EQ(InState("failed"), 1);
  EXPECT_EQ(Value(QStringLiteral("SELECT tries FROM round_nodes WHERE state = 'failed'")), 2) << "1 + --retries 1";
  EXPECT_EQ(Identifications(), EachOnce(good));
  EXPECT_NE(err.find("talvarc-cli: узел \"Узел 7\": не считан (попытка 1), снова в очереди: Не удалось соединиться с "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("talvarc-cli: узел \"Узел 7\": не считан (попытка 2), попытки исчерпаны: "), std::string::npos)
      << err;

  CliProcess rounds(home_, {QStringLiteral("rounds"), Db()});
  ASSERT_TRUE(rounds.Finish(30000));
  // The figures are 7 nodes, 6 done and 1 failed. The spacing is part of the match, so a change to
  // the table's layout has to be made here too.
  EXPECT_NE(rounds.Out().find("desk       7        6           1         0          0"), std::string::npos) << rounds.Out();
  EXPECT_NE(rounds.Out().find("  не считан: Узел 7 (Не удалось соединиться с "), std::string::npos) << rounds.Out();
  CliProcess nodes(home_, {QStringLiteral("rounds"), QStringLiteral("--round"), QStringLiteral("desk"),
                           QStringLiteral("--nodes"), QStringLiteral("--json"), Db()});
  ASSERT_TRUE(nodes.Finish(30000));
  EXPECT_NE(nodes.Out().find("{\"failures\":2,\"host\":"), std::string::npos) << nodes.Out();
  CliProcess list(home_, {QStringLiteral("nodes"), QStringLiteral("list"), QStringLiteral("--json"), Db()});
  ASSERT_TRUE(list.Finish(30000));
  EXPECT_EQ(list.ExitCode(), 0) << list.Err();
  // The JSON list has one object per line, so 7 newlines mean 6 good nodes and the dead one.
  EXPECT_EQ(std::count(list.Out().begin(), list.Out().end(), '\n'), 7);
  EXPECT_EQ(list.Out().substr(0, list.Out().find('\n') + 1),
            "{\"address\":\"" + sims_[0]->TcpAddress() + "\",\"name\":\"Узел 1\",\"phone\":\"\",\"retired\":false}\n");
  // A later poller with other jobs is refused.
  CliProcess other(home_, {QStringLiteral("poll"), QStringLiteral("--round"), QStringLiteral("desk"), Db(),
                           QStringLiteral("--daily"), QStringLiteral("2026-11")});
  ASSERT_TRUE(other.Finish(30000));
  EXPECT_EQ(other.ExitCode(), 2);
  // The whole error output is compared, so no other line may appear. The identification is named
  // although only --daily was given: poll adds it to the jobs itself.
  EXPECT_EQ(other.Err(),
            "talvarc-cli: обход \"desk\" начат с другими заданиями (identification current), а этот опрос задает: "
            "identification daily=2026-11; задайте те же задания или другое имя обхода\n");
}

TEST_F(PollTest, ThePollerRoleOfTheGuideClaimsAndStoresTheViewerRoleOnlyReads) {
  PgCluster cluster;
  TALVIK_NEED_POSTGRES(cluster);
  UsePostgres(cluster);
  Nodes(2, 0);  // the owner's import creates the tables
  {
    // The inner scope closes the owner's connection before a poller starts. The tables must
    // already exist, since in PostgreSQL GRANT ON ALL TABLES covers just those present when it
    // runs.
    ReadingStore owner(where_);
    ASSERT_TRUE(owner.Open().isEmpty());
    QSqlQuery q(owner.Database());
    // The guide's statements, the database's name put in.
    for (const QString& sql : {
             QStringLiteral("CREATE ROLE talvik_poller LOGIN"), QStringLiteral("CREATE ROLE talvik_viewer LOGIN"),
             QStringLiteral("GRANT CONNECT ON DATABASE %1 TO talvik_poller, talvik_viewer").arg(where_.database),
             QStringLiteral("GRANT USAGE ON SCHEMA public TO talvik_poller, talvik_viewer"),
             QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO talvik_poller, talvik_viewer"),
             QStringLiteral("GRANT INSERT, UPDATE ON meters, jobs, job_values, meter_clocks, archive_records, "
                            "integrator_snapshots, format_changes, rounds, round_nodes TO talvik_poller"),
             QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO talvik_poller")})
      ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
  }
  const QString owner = url_;
  url_ = owner;
  // Only the user in the URL changes; the slashes and the @ keep the same text elsewhere in it
  // from being replaced. where_ still names the owner, so the test's own queries keep full rights.
  url_.replace(QStringLiteral("//") + where_.user + QLatin1Char('@'), QStringLiteral("//talvik_viewer@"));
  CliProcess& refused = Poller(QStringLiteral("r"), kTwoSlots);
  ASSERT_TRUE(refused.Finish(60000));
  EXPECT_EQ(refused.ExitCode(), 3) << refused.Err();
  // The refusal must come before anything is written: no round may be left behind, and the next
  // poller starts the same name afresh.
  EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM rounds")), 0);

  url_ = owner;
  url_.replace(QStringLiteral("//") + where_.user + QLatin1Char('@'), QStringLiteral("//talvik_poller@"));
  CliProcess& poller = Poller(QStringLiteral("r"), kTwoSlots);
  ASSERT_TRUE(poller.Finish(60000));
  EXPECT_EQ(poller.ExitCode(), 0) << poller.Err();
  EXPECT_EQ(Identifications(), EachOnce(2));

  url_ = owner;
  url_.replace(QStringLiteral("//") + where_.user + QLatin1Char('@'), QStringLiteral("//talvik_viewer@"));
  // Listing rounds works with SELECT alone, so the viewer that could not poll can still see the
  // finished round.
  CliProcess rounds(home_, {QStringLiteral("rounds"), Db()});
  ASSERT_TRUE(rounds.Finish(30000));
  EXPECT_EQ(rounds.ExitCode(), 0) << rounds.Err();
  EXPECT_NE(rounds.Out().find("r          2        2           0         0          0"), std::string::npos) << rounds.Out();
}

}  // namespace
}  // namespace talvik::cli
