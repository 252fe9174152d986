// A node named like a formula stays text in the month's summary CSV: the
// real program reads the simulated meter over its address into the store,
// then `summary --csv` writes the node's name with a leading apostrophe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_program_test.h"

namespace talvik::cli {
namespace {

using namespace testing;
constexpr int kDeadlineMs = kOneRunDeadlineMs;

TEST(CliCsvCellsTest, ANodeNamedLikeAFormulaIsTextInTheSummaryCsv) {
  TalvikHome home;
  MeterSimProcess meter({"--tcp-listen", "0"});
  std::ofstream(home.Root() / "gsm_csd.ini", std::ios::binary)
      << "[baza]\r\nkol_uzlov=1\r\nip_1=" << meter.TcpAddress() << "\r\nname_u1==HYPERLINK(\"x\")\r\n";
  CliProcess read(home.Root(), {"--node", "1", "--monthly", "2011-02", "--quiet"});
  ASSERT_TRUE(read.Finish(kDeadlineMs));
  ASSERT_EQ(read.ExitCode(), 0) << read.Err();
  CliProcess summary(home.Root(), {"summary", "2011-02", "--csv"});
  ASSERT_TRUE(summary.Finish(kDeadlineMs));
  const std::string csv = ReadFile(home.Root() / "arc" / "svodka_2011_02.csv");
  // Quoted for its quotes, the apostrophe first inside: "'=HYPERLINK(""x"")".
  EXPECT_NE(csv.find("\n\"'=HYPERLINK(\"\"x\"\")\";40123;"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("\n=HYPERLINK"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("\n\"=HYPERLINK"), std::string::npos) << csv;
}

}  // namespace
}  // namespace talvik::cli
