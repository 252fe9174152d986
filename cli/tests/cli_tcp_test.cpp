// talvarc-cli over TCP, as a user runs it against the simulated meter as a
// serial-device server on 127.0.0.1: --tcp, a node's ip_K, --all-nodes with
// an address that refuses, and a connection the server drops in a job.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_options.h"
#include "cli_process.h"
#include "cp1251.h"
#include "metersim_process.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 120000;

using testing::ReadFile;

fs::path OneFileEndingIn(const fs::path& dir, const std::string& ending) {
  fs::path found;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().ends_with(ending)) {
      found = entry.path();
      ++count;
    }
  EXPECT_EQ(count, 1) << ending;
  return found;
}

// A port on 127.0.0.1 that refuses: bound by us for the test's life, never listening.
class RefusingPort {
 public:
  RefusingPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port_ = 0;
};

MeterSimProcess Server(std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--tcp-listen", "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  return MeterSimProcess(args);
}

class CliTcpTest : public ::testing::Test {
 protected:
  fs::path Arc() const { return home.Root() / "arc"; }
  void WriteNodes(const std::string& body) { std::ofstream(home.Root() / "gsm_csd.ini", std::ios::binary) << body; }
  TalvikHome home;
};

TEST_F(CliTcpTest, TcpLineReadsTheMeterAndWritesTheReports) {
  MeterSimProcess meter = Server({"--fault", "split"});
  CliProcess cli(home.Root(), {QStringLiteral("--tcp"), QString::fromStdString(meter.TcpAddress()),
                               QStringLiteral("--params"), QStringLiteral("--monthly"), QStringLiteral("2011-02")});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  EXPECT_GT(fs::file_size(OneFileEndingIn(Arc(), "_par.txt")), 1000u);
  EXPECT_GT(fs::file_size(OneFileEndingIn(Arc(), "_mes.txt")), 100u);
}

TEST_F(CliTcpTest, AConnectionThatCannotBeMadeIsThreeWithTheDiagnosis) {
  RefusingPort refusing;
  CliProcess cli(home.Root(), {QStringLiteral("--tcp"), QString::fromStdString(refusing.Address()),
                               QStringLiteral("--current")});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen);
  EXPECT_NE(cli.Err().find("Не удалось соединиться с " + refusing.Address() + ": соединение отвергнуто."),
            std::string::npos)
      << cli.Err();
  EXPECT_TRUE(fs::is_empty(Arc()));
}

TEST_F(CliTcpTest, ANodeWithAnAddressIsReadOverTcpWithoutAPort) {
  MeterSimProcess meter = Server();
  WriteNodes("[baza]\r\nkol_uzlov=2\r\ntel_1=ATD+79110000001\r\nname_u1=Dialled\r\nip_2=" + meter.TcpAddress() +
             "\r\nname_u2=Networked\r\n");
  CliProcess cli(home.Root(), {QStringLiteral("--node"), QStringLiteral("2"), QStringLiteral("--monthly"),
                               QStringLiteral("2011-02")});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  EXPECT_NE(cli.Err().find("Соединение с " + meter.TcpAddress()), std::string::npos) << cli.Err();
  EXPECT_GT(fs::file_size(OneFileEndingIn(Arc(), "_mes.txt")), 100u);

  // Node 1 has only a phone, and there is no port to dial it on.
  CliProcess phoneOnly(home.Root(), {QStringLiteral("--node"), QStringLiteral("1"), QStringLiteral("--current")});
  ASSERT_TRUE(phoneOnly.Finish(kDeadlineMs));
  EXPECT_EQ(phoneOnly.ExitCode(), kExitUsage);
  EXPECT_NE(phoneOnly.Err().find("ip_1"), std::string::npos) << phoneOnly.Err();
}

TEST_F(CliTcpTest, AllNodesGoesOnPastAnAddressThatRefusesAndTriesItAgain) {
  MeterSimProcess meter = Server();
  RefusingPort refusing;
  WriteNodes("[baza]\r\nkol_uzlov=2\r\nip_1=" + refusing.Address() + "\r\nname_u1=Off\r\nip_2=" +
             meter.TcpAddress() + "\r\nname_u2=On\r\n");
  CliProcess cli(home.Root(), {QStringLiteral("--all-nodes"), QStringLiteral("--monthly"), QStringLiteral("2011-02")});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();
  std::istringstream out(cli.Out());
  std::vector<std::string> rows;  // the summary, up to the blank line before the attention list
  for (std::string line; std::getline(out, line) && !line.empty();) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << cli.Out();
  EXPECT_NE(rows[1].find("соединение отвергнуто"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("считан"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("40123"), std::string::npos) << rows[2];
  // The refusing node was tried twice: once in turn, once more at the end,
  // each ending in its line with the address it was read over.
  std::size_t tries = 0;
  const std::string ended = "Узел 1 (Off), " + refusing.Address() + ": ";
  for (std::size_t at = 0; (at = cli.Err().find(ended, at)) != std::string::npos; ++at) ++tries;
  EXPECT_EQ(tries, 2u) << cli.Err();
}

// The first connection hears every answer garbled, the second is clean: the
// node's first turn fails each of the identification's 8 reads (serial,
// reporting day, energy unit, volume archive, two maximum flows and two more),
// all 11 attempts of each spoiled, and ends there with no job after it; its
// retry reads it through (identification, current values, clock) with none
// failed. The node's count is 8 + 0 = 8, in the table and in --json.
TEST_F(CliTcpTest, AllNodesKeepsTheFirstTurnsFailuresInTheNodesCountAfterItsRetry) {
  constexpr int kFirstTurnFailures = 8;
  constexpr int kRetryFailures = 0;
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    MeterSimProcess meter = Server({"--garble-connections", "1"});
    WriteNodes("[baza]\r\nkol_uzlov=1\r\nip_1=" + meter.TcpAddress() + "\r\nname_u1=Net\r\n");
    QStringList args{QStringLiteral("--all-nodes"), QStringLiteral("--current")};
    if (json) args << QStringLiteral("--json");
    CliProcess cli(home.Root(), args);
    ASSERT_TRUE(cli.Finish(kDeadlineMs));
    EXPECT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();  // the retry read it through
    // Both turns ended in their line: the first with its failures, the second read.
    EXPECT_NE(cli.Err().find("прибор не ответил при идентификации (сбой связи)"), std::string::npos) << cli.Err();
    if (json) {
      QJsonObject summary;
      std::istringstream in(cli.Out());
      for (std::string line; std::getline(in, line);) {
        const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (r[QStringLiteral("job")].toString() == QStringLiteral("summary")) summary = r;
      }
      const QJsonArray nodes = summary[QStringLiteral("nodes")].toArray();
      ASSERT_EQ(nodes.size(), 1) << cli.Out();
      const QJsonObject node = nodes[0].toObject();
      EXPECT_EQ(node[QStringLiteral("failures")].toInt(), kFirstTurnFailures + kRetryFailures) << cli.Out();
      EXPECT_EQ(node[QStringLiteral("attempts")].toInt(), 2);
      EXPECT_EQ(node[QStringLiteral("jobs")].toInt(), 2);  // the retry's identification and current values
      EXPECT_EQ(node[QStringLiteral("serial")].toString(), QStringLiteral("40123"));
      continue;
    }
    // The summary follows the current values: from its heading to the blank line before the attention list.
    const std::size_t heading = cli.Out().find("Узел  Название");
    ASSERT_NE(heading, std::string::npos) << cli.Out();
    std::istringstream out(cli.Out().substr(heading));
    std::vector<std::string> rows;
    for (std::string line; std::getline(out, line) && !line.empty();) rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u) << cli.Out();
    EXPECT_NE(cli.Out().find("Узел 1 (Net): сбоев обмена: 8 (значения не считаны)"), std::string::npos) << cli.Out();
    std::istringstream row(rows[1]);
    std::string number, name, serial, jobs, failures;
    row >> number >> name >> serial >> jobs >> failures;
    EXPECT_EQ(serial, "40123") << rows[1];
    EXPECT_EQ(jobs, "2") << rows[1];
    EXPECT_EQ(failures, std::to_string(kFirstTurnFailures + kRetryFailures)) << rows[1];
    EXPECT_NE(rows[1].find("считан со 2-й попытки"), std::string::npos) << rows[1];
  }
}

TEST_F(CliTcpTest, AConnectionDroppedInAJobEndsTheRunAtOnceAsThreeWithTheReportClosedAndAMessage) {
  // The server closes the connection at the 100th request: the hourly job's
  // 92nd exchange, hour 4's real read of B2.
  MeterSimProcess meter = Server({"--drop-connection-after", "99"});
  CliProcess cli(home.Root(), {QStringLiteral("--tcp"), QString::fromStdString(meter.TcpAddress()),
                               QStringLiteral("--hourly"), QStringLiteral("2011-04-07"), QStringLiteral("--monthly"),
                               QStringLiteral("2011-02")});
  ASSERT_TRUE(cli.Finish(30000));  // never a hang: the lost line fails each exchange at once
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen) << cli.Err();
  EXPECT_NE(cli.Err().find("Связь с " + meter.TcpAddress() + " потеряна: соединение закрыто."), std::string::npos)
      << cli.Err();
  // Printed values left by the failed exchanges: hour 4's T1-T4, P1-P4, B1,
  // B2, Tc and word (12; its real reads of B2 and Tc print nothing), 18 for
  // each later hour (342), the day row and its three hour lines (20), the
  // integrators (9).
  const std::string hourly = ReadFile(OneFileEndingIn(Arc(), "_chas.txt"));
  EXPECT_TRUE(hourly.ends_with(
      Cp1251("ВНИМАНИЕ: не считано 383 значений (сбой связи), в отчете на их месте недостоверные данные\r\n")));
  EXPECT_EQ(fs::file_size(OneFileEndingIn(Arc(), "_mes.txt")), 0u);  // the jobs after it are not run
}

// A listener on 127.0.0.1 whose backlog is full: a connect to it is never
// answered (a converter off the network), until the 10 s time-out.
class SilentListener {
 public:
  SilentListener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 0);
    for (int& f : fillers_) {
      f = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
  }
  ~SilentListener() {
    for (int f : fillers_) close(f);
    close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int fillers_[3]{};
  int port_ = 0;
};

TEST_F(CliTcpTest, ASignalDuringTheConnectEndsTheRunAtOnce) {
  struct Case {
    int signal;
    int exit;
  };
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGINT, 130}}) {
    SCOPED_TRACE(c.signal);
    SilentListener listener;
    CliProcess cli(home.Root(), {QStringLiteral("--tcp"), QString::fromStdString(listener.Address()),
                                 QStringLiteral("--monthly"), QStringLiteral("2011-02")});
    QThread::msleep(700);  // the connect is waiting
    const auto signalled = std::chrono::steady_clock::now();
    cli.Signal(c.signal);
    ASSERT_TRUE(cli.Finish(15000));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_EQ(cli.ExitCode(), c.exit) << cli.Err();
    EXPECT_EQ(cli.Err().find("Не удалось соединиться"), std::string::npos) << cli.Err();
  }
}

}  // namespace
}  // namespace talvik::cli
