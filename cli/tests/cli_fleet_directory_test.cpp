// --all-nodes reads what it can of a node directory: without --port, a node
// with neither phone nor address is skipped and the others (over their
// addresses, the simulated meter as a serial-device server on 127.0.0.1)
// are read; a directory that declares more than 255 nodes says the ones
// past 255 are not read.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_options.h"
#include "cli_process.h"
#include "metersim_process.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 90000;

std::map<int, QJsonObject> NodeRecords(const std::string& out, QJsonObject& summary) {
  std::map<int, QJsonObject> last;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (r[QStringLiteral("job")].toString() == QStringLiteral("node")) last[r[QStringLiteral("node")].toInt()] = r;
    if (r[QStringLiteral("job")].toString() == QStringLiteral("summary")) summary = r;
  }
  return last;
}

TEST(CliFleetDirectoryTest, ANodeWithNeitherPhoneNorAddressIsSkippedAndTheOthersAreRead) {
  TalvikHome home;
  MeterSimProcess first({"--tcp-listen", "0"});
  MeterSimProcess third({"--tcp-listen", "0", "--set", "param 0 40333"});
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=3\r\nip_1=" << first.TcpAddress() << "\r\nname_u1=A\r\nname_u2=B\r\nip_3="
        << third.TcpAddress() << "\r\nname_u3=C\r\n";
  }
  CliProcess cli(home.Root(), {"--all-nodes", "--json"});  // no --port: only the addresses can be read
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();  // one node not read
  QJsonObject summary;
  std::map<int, QJsonObject> nodes = NodeRecords(cli.Out(), summary);
  ASSERT_EQ(nodes.size(), 3u) << cli.Out();
  EXPECT_EQ(nodes[1][QStringLiteral("exitCode")].toInt(), kExitAllRead) << cli.Err();
  EXPECT_EQ(nodes[3][QStringLiteral("exitCode")].toInt(), kExitAllRead) << cli.Err();
  EXPECT_EQ(nodes[2][QStringLiteral("exitCode")].toInt(), kExitSomeFailed);
  EXPECT_EQ(nodes[2][QStringLiteral("message")].toString(), QStringLiteral("пропущен: нет ни телефона, ни адреса"));
  EXPECT_NE(cli.Err().find("Узел 2 (B): пропущен: нет ни телефона, ни адреса"), std::string::npos) << cli.Err();
  EXPECT_EQ(summary[QStringLiteral("nodes")].toArray().size(), 3);
  // Both meters identified over their own addresses.
  EXPECT_EQ(nodes[1][QStringLiteral("serial")].toString(), QStringLiteral("40123"));
  EXPECT_EQ(nodes[3][QStringLiteral("serial")].toString(), QStringLiteral("40333"));
}

TEST(CliFleetDirectoryTest, NodesPastTheDirectorys255AreToldAsNotRead) {
  TalvikHome home;
  MeterSimProcess meter({"--tcp-listen", "0"});
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=300\r\n";
    for (int n = 1; n <= 300; ++n) ini << "ip_" << n << "=" << meter.TcpAddress() << "\r\nname_u" << n << "=N" << n << "\r\n";
  }
  // One shard of the 255 the program keeps, so that the run stays short: 255 nodes hash into 64 parts.
  CliProcess cli(home.Root(), {"--all-nodes", "--shard", "1/64", "--quiet"});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();
  EXPECT_NE(cli.Err().find("в справочнике объявлено узлов: 300 ("), std::string::npos) << cli.Err();
  EXPECT_NE(cli.Err().find("узлы с 256-го по 300-й не читаются: их не больше 255"), std::string::npos) << cli.Err();
}

}  // namespace
}  // namespace talvik::cli
