// talvarc-cli over GSM calls through the simulated modem with the meter
// behind it: every node of the directory with one that never connects, the
// wait that ends at CONNECT, a failed call, and Ctrl-C during a call.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli_options.h"
#include "cli_process.h"
#include "cp1251.h"
#include "metersim_process.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 120000;
const char kUnreachable[] = "+79110000002";

class CliGsmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=3\r\n"
        << "tel_1=ATD+79110000001\r\nname_u1=" << Cp1251("Котельная 1") << "\r\n"
        << "tel_2=ATD" << kUnreachable << "\r\nname_u2=" << Cp1251("Школа №2") << "\r\n"
        << "tel_3=ATD+79110000003\r\nname_u3=" << Cp1251("Дом 3") << "\r\n";
  }
  std::unique_ptr<MeterSimProcess> StartModem(int connectDelayMs, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--modem", "--guard-ms", "200", "--connect-delay-ms", std::to_string(connectDelayMs),
                                  "--transcript", Transcript().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<MeterSimProcess>(args);
  }
  fs::path Transcript() const { return home.Root() / "modem.log"; }
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::ifstream in(Transcript());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  static QStringList Device(const MeterSimProcess& sim) {
    return {QStringLiteral("--device"), QString::fromStdString(sim.DevicePath())};
  }
  // Polls the transcript until `count` lines start with prefix; false at the deadline.
  bool WaitForLines(const std::string& prefix, std::size_t count, int deadlineMs) const {
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (Clock::now() < end) {
      if (Lines(prefix).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  TalvikHome home;
};

TEST_F(CliGsmTest, AllNodesTriesTheFailedNodeOnceMoreAndSumsUp) {
  auto modem = StartModem(300, {"--no-carrier-number", kUnreachable});
  CliProcess cli(home.Root(), Device(*modem) << "--all-nodes" << "--monthly" << "2011-02");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();

  // One call each in order, then the failed node again.
  const std::vector<std::string> dials{"AT> ATD+79110000001", "AT> ATD+79110000002", "AT> ATD+79110000003",
                                       "AT> ATD+79110000002"};
  std::vector<std::string> seen;
  for (const std::string& line : Lines("AT> ATD")) seen.push_back(line.substr(0, 19));
  EXPECT_EQ(seen, dials);
  // The two calls that came up were hung up: escape, then ATH.
  EXPECT_EQ(Lines("AT> +++").size(), 2u);
  EXPECT_EQ(Lines("AT> ATH").size(), 2u);

  // The summary: a heading and one row per node, then after a blank line the attention list.
  std::istringstream out(cli.Out());
  std::vector<std::string> rows;
  for (std::string line; std::getline(out, line) && !line.empty();) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u) << cli.Out();
  std::vector<std::string> attention;
  for (std::string line; std::getline(out, line);) attention.push_back(line);
  ASSERT_FALSE(attention.empty()) << cli.Out();
  EXPECT_EQ(attention[0], "Требуют внимания:");
  EXPECT_NE(std::find_if(attention.begin(), attention.end(),
                         [](const std::string& l) {
                           return l.rfind("  Узел 2 (Школа №2): звонок не удался: NO CARRIER", 0) == 0;
                         }),
            attention.end())
      << cli.Out();
  EXPECT_EQ(rows[0].rfind("Узел  ", 0), 0u) << rows[0];
  for (const char* column : {"Название", "Зав.номер", "Заданий", "Сбоев", "Секунд", "Файлы"})
    EXPECT_NE(rows[0].find(column), std::string::npos) << column;
  for (int row : {1, 3}) {
    SCOPED_TRACE(rows[static_cast<std::size_t>(row)]);
    std::istringstream cells(rows[static_cast<std::size_t>(row)]);
    std::string node, word, serial, jobs, failures, seconds, file;
    cells >> node >> word;
    if (row == 1) cells >> word;  // "Котельная 1" is two words
    if (row == 3) cells >> word;  // "Дом 3" as well
    cells >> serial >> jobs >> failures >> seconds >> file;
    EXPECT_EQ(node, std::to_string(row));
    EXPECT_EQ(serial, "40123");
    EXPECT_EQ(jobs, "2");  // the identification and the monthly report
    EXPECT_EQ(failures, "0");
    EXPECT_TRUE(file.ends_with("_mes.txt"));
    EXPECT_GT(fs::file_size(home.Root() / "arc" / file), 0u);
  }
  EXPECT_NE(rows[2].find("Школа №2"), std::string::npos);
  EXPECT_NE(rows[2].find("NO CARRIER"), std::string::npos);
  EXPECT_NE(rows[2].find(" - "), std::string::npos);  // no serial, no files
}

TEST_F(CliGsmTest, ANodeWithoutAPhoneIsSkippedAndRefusedAlone) {
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary | std::ios::trunc);
    ini << "[baza]\r\nkol_uzlov=3\r\n"
        << "tel_1=ATD+79110000001\r\nname_u1=" << Cp1251("Котельная 1") << "\r\n"
        << "tel_2=\r\nname_u2=" << Cp1251("Школа №2") << "\r\n"
        << "tel_3=ATD+7911;AT&F\r\nname_u3=" << Cp1251("Дом 3") << "\r\n";
  }
  auto modem = StartModem(300);
  CliProcess all(home.Root(), Device(*modem) << "--all-nodes" << "--monthly" << "2011-02");
  ASSERT_TRUE(all.Finish(kDeadlineMs));
  EXPECT_EQ(all.ExitCode(), kExitSomeFailed) << all.Err();
  EXPECT_NE(all.Err().find("Узел 2 (Школа №2): пропущен: нет ни телефона, ни адреса"), std::string::npos) << all.Err();
  EXPECT_NE(all.Err().find("пропущен: Номер телефона «ATD+7911;AT&F» не годится"), std::string::npos) << all.Err();
  // Only the first node was called, once; the others not even on the retry.
  std::vector<std::string> seen;
  for (const std::string& line : Lines("AT> ")) seen.push_back(line.substr(0, 19));
  EXPECT_EQ(seen, (std::vector<std::string>{"AT> ATD+79110000001", "AT> +++", "AT> ATH"}));

  CliProcess one(home.Root(), Device(*modem) << "--node" << "2" << "--monthly" << "2011-02");
  ASSERT_TRUE(one.Finish(kDeadlineMs));
  EXPECT_EQ(one.ExitCode(), kExitUsage) << one.Err();
  EXPECT_NE(one.Err().find("узел 2: Номер телефона не задан"), std::string::npos) << one.Err();
  EXPECT_EQ(Lines("AT> ").size(), 3u);  // nothing more went to the modem
}

// A directory written by hand spells the number as people write it; a
// modem passes over the blanks and dashes, so the node is called with its
// first 15 characters as they stand, and read.
TEST_F(CliGsmTest, ANodeWithASpacedPhoneIsCalledAsWrittenAndRead) {
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary | std::ios::trunc);
    ini << "[baza]\r\nkol_uzlov=1\r\n"
        << "tel_1=ATD+7 900 123-45-67\r\nname_u1=" << Cp1251("Котельная 1") << "\r\n";
  }
  auto modem = StartModem(300);
  CliProcess all(home.Root(), Device(*modem) << "--all-nodes" << "--monthly" << "2011-02");
  ASSERT_TRUE(all.Finish(kDeadlineMs));
  EXPECT_EQ(all.ExitCode(), kExitAllRead) << all.Err();
  EXPECT_EQ(all.Err().find("пропущен"), std::string::npos) << all.Err();
  const std::vector<std::string> dials = Lines("AT> ATD");
  ASSERT_EQ(dials.size(), 1u);
  EXPECT_EQ(dials[0].substr(0, 19), "AT> ATD+7 900 123-4");
}

TEST_F(CliGsmTest, TheFirstRequestLeavesAsSoonAsTheCallIsUp) {
  auto modem = StartModem(3000);
  const auto dialled = Clock::now();  // the dial leaves after this
  CliProcess cli(home.Root(), Device(*modem) << "--phone" << "ATD+79001234567");
  ASSERT_TRUE(WaitForLines("> ", 1, 10000));
  const auto firstRequest = Clock::now() - dialled;
  EXPECT_LT(firstRequest, std::chrono::milliseconds(3500));
  EXPECT_GE(firstRequest, std::chrono::milliseconds(3000));  // and not before CONNECT
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  EXPECT_EQ(Lines("AT> ATH").size(), 1u);
}

TEST_F(CliGsmTest, NoCarrierIsACallFailure) {
  auto modem = StartModem(300, {"--no-carrier"});
  CliProcess cli(home.Root(), Device(*modem) << "--node" << "3" << "--current");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCallFailed);
  EXPECT_NE(cli.Err().find("NO CARRIER"), std::string::npos) << cli.Err();
  EXPECT_TRUE(Lines("> ").empty());  // no meter request without a call
  EXPECT_EQ(Lines("AT> ATD+79110000003").size(), 1u);
}

TEST_F(CliGsmTest, NoConnectWithinThirtyFiveSecondsIsACallFailure) {
  auto modem = StartModem(60000);
  const auto start = Clock::now();
  CliProcess cli(home.Root(), Device(*modem) << "--phone" << "ATD+79001234567");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCallFailed);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(35000));
  EXPECT_NE(cli.Err().find("нет CONNECT за 35 с"), std::string::npos) << cli.Err();
}

TEST_F(CliGsmTest, CtrlCDuringACallHangsUpAndEndsWith130) {
  auto modem = StartModem(300);
  CliProcess cli(home.Root(), Device(*modem) << "--phone" << "ATD+79001234567" << "--daily" << "2011-02");
  ASSERT_TRUE(WaitForLines("> ", 40, 20000));  // the daily reads are under way
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.Finish(20000));
  EXPECT_EQ(cli.ExitCode(), 130) << cli.Err();
  ASSERT_EQ(Lines("AT> +++").size(), 1u);
  ASSERT_EQ(Lines("AT> ATH").size(), 1u);
  // Nothing of the meter after the escape: no request left once the stop came.
  std::ifstream in(Transcript());
  bool escaped = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "AT> +++") escaped = true;
    if (escaped) {
      EXPECT_NE(line.rfind("> ", 0), 0u) << line;
    }
  }
}

TEST_F(CliGsmTest, SigtermDuringTheSecondNodeEndsTheRunThere) {
  auto modem = StartModem(300);  // every node connects
  CliProcess cli(home.Root(), Device(*modem) << "--all-nodes" << "--monthly" << "2011-02");
  ASSERT_TRUE(WaitForLines("AT> ATD", 2, 40000));
  // The second node's identification is under way: 21 requests of node 1, then some.
  ASSERT_TRUE(WaitForLines("> ", 21 + 8 + 3, 20000));
  cli.Signal(SIGTERM);
  ASSERT_TRUE(cli.Finish(30000));
  EXPECT_EQ(cli.ExitCode(), 143) << cli.Err();
  EXPECT_EQ(Lines("AT> ATD").size(), 2u);  // the third node is not called
  EXPECT_EQ(Lines("AT> ATH").size(), 2u);  // both calls hung up
  EXPECT_LT(Lines("> ").size(), 2u * (8 + 21));  // the second node's jobs ended early
}

}  // namespace
}  // namespace talvik::cli
