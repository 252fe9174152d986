// The seeded faults of the simulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "metersim_process.h"
#include "raw_line.h"

namespace {

using metersim_test::Bytes;
using metersim_test::NowMs;
using metersim_test::RawLine;
using metersim_test::Request;
using talvik::testing::MeterSimProcess;

// Gives one letter per request: 'A' for a full answer within 150 ms, '-' for anything else. Each
// call starts a new simulator, so the sequence drawn from the seed begins afresh and two calls can
// be compared.
std::string DropPattern(const std::string& seed) {
  MeterSimProcess sim({"--fault", "drop=0.5", "--seed", seed});
  RawLine line(sim.DevicePath());
  std::string pattern;
  for (int i = 0; i < 16; ++i) pattern += line.Ask(Request(1, 5, static_cast<std::uint8_t>(i), 0, 0), 150).size() == 11 ? 'A' : '-';
  return pattern;
}

TEST(MeterFaults, SeededDropRepeatsItsPattern) {
  const std::string first = DropPattern("7");
  EXPECT_EQ(DropPattern("7"), first);
  // Both letters must occur. A pattern of one kind would also repeat, without showing that the
  // drop is drawn per request.
  EXPECT_NE(first.find('A'), std::string::npos) << first;
  EXPECT_NE(first.find('-'), std::string::npos) << first;
}

TEST(MeterFaults, SilentNeverAnswers) {
  MeterSimProcess sim({"--fault", "silent"});
  RawLine line(sim.DevicePath());
  EXPECT_TRUE(line.Ask(Request(1, 5, 0, 0, 0), 400).empty());
}

TEST(MeterFaults, GarbleSpoilsTheSumOnly) {
  MeterSimProcess sim({"--fault", "garble=1"});
  RawLine line(sim.DevicePath());
  const Bytes a = line.Ask(Request(1, 5, 9, 0, 0));
  ASSERT_EQ(a.size(), 11u);
  // The value still decodes to 1.0 while byte 9 disagrees with the other bytes, so a reader has to
  // check the sum to notice.
  EXPECT_NE(a[9], metersim_test::Sum(a));
  EXPECT_EQ(metersim_test::RealValue(a), 1.0f);
}

TEST(MeterFaults, ForeignAddressKeepsAGoodSum) {
  MeterSimProcess sim({"--fault", "foreign-address"});
  RawLine line(sim.DevicePath());
  const Bytes a = line.Ask(Request(1, 5, 9, 0, 0));
  ASSERT_EQ(a.size(), 11u);
  // The request went to address 1 but the answer names 2 under a matching sum, so the sum check
  // alone would let it through.
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(a[9], metersim_test::Sum(a));
}

TEST(MeterFaults, SplitAnswerArrivesWhole) {
  const std::string transcript =
      (std::filesystem::temp_directory_path() / ("metersim_split_" + std::to_string(getpid()))).string();
  {
    // The inner block ends the simulator before the transcript is read, so nothing is still being
    // added to the file.
    MeterSimProcess sim({"--fault", "split", "--seed", "3", "--transcript", transcript});
    RawLine line(sim.DevicePath());
    for (int i = 0; i < 5; ++i) {
      const Bytes a = line.Ask(Request(1, 5, 9, 0, 0), 1000);
      ASSERT_EQ(a.size(), 11u);
      EXPECT_EQ(a[9], metersim_test::Sum(a));
    }
  }
  std::ifstream in(transcript);
  // Read() joins the pieces as they arrive, so the complete answers above cannot show a split. The
  // transcript's answer lines do.
  int splits = 0;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("< ", 0) == 0 && (l.ends_with(" split 2") || l.ends_with(" split 3"))) ++splits;
  EXPECT_EQ(splits, 5);
  std::filesystem::remove(transcript);
}

TEST(MeterFaults, NoiseFollowsTheAnswer) {
  MeterSimProcess sim({"--fault", "noise", "--seed", "5"});
  RawLine line(sim.DevicePath());
  const Bytes a = line.Ask(Request(1, 5, 9, 0, 0));
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(a[9], metersim_test::Sum(a));
  // Ask() takes no more than 11 bytes, so the noise is left on the line for this second read.
  const Bytes noise = line.ReadFor(300);
  EXPECT_GE(noise.size(), 1u);
  EXPECT_LE(noise.size(), 8u);
}

TEST(MeterFaults, LateAnswerComesAfterTheMainRead) {
  MeterSimProcess sim({"--fault", "late"});
  RawLine line(sim.DevicePath());
  const long long start = NowMs();
  line.Write(Request(1, 5, 9, 0, 0));
  // The first read must use up its 3000 ms with nothing received. The second starts there, so the
  // time measured from the request includes both.
  EXPECT_TRUE(line.Read(11, 3000).empty());
  const Bytes a = line.Read(11, 1500);
  const long long took = NowMs() - start;
  ASSERT_EQ(a.size(), 11u);
  EXPECT_GE(took, 3150);
  EXPECT_LT(took, 4000);
}


// "late=P" draws per answer: some come at once, some after --late-ms.
TEST(MeterFaults, SeededLateDelaysSomeAnswers) {
  auto pattern = [] {
    MeterSimProcess sim({"--fault", "late=0.5", "--late-ms", "400", "--seed", "5"});
    RawLine line(sim.DevicePath());
    std::string p;
    for (int i = 0; i < 12; ++i) {
      line.Write(Request(1, 5, static_cast<std::uint8_t>(i), 0, 0));
      // 200 ms is half of --late-ms, so prompt and delayed answers fall on different sides of this
      // limit.
      const Bytes a = line.Read(11, 200);
      p += a.size() == 11 ? 'A' : 'L';
      // A late answer has to be read out before the next request, or it would pass for that
      // request's prompt one and shift the pattern.
      if (a.empty()) {
        EXPECT_EQ(line.Read(11, 1000).size(), 11u) << "the late answer never came";
      }
    }
    return p;
  };
  const std::string first = pattern();
  EXPECT_EQ(pattern(), first);
  EXPECT_NE(first.find('A'), std::string::npos) << first;
  EXPECT_NE(first.find('L'), std::string::npos) << first;
}

TEST(MeterFaults, DoubleSendsTheAnswerAgainFiftyMillisecondsLater) {
  MeterSimProcess sim({"--fault", "double=1"});
  RawLine line(sim.DevicePath());
  const Bytes request = Request(1, 5, 9, 0, 0);
  line.Write(request);
  const Bytes first = line.Read(11, 1000);
  // The gap runs from the moment the first copy is complete, so a delay in noticing that copy
  // shortens it. The lower bound of 35 ms leaves room for this.
  const long long firstAt = NowMs();
  const Bytes second = line.Read(11, 1000);
  const long long gap = NowMs() - firstAt;
  ASSERT_EQ(first.size(), 11u);
  EXPECT_EQ(second, first);
  EXPECT_GE(gap, 35);
  EXPECT_LT(gap, 300);
  EXPECT_TRUE(line.ReadFor(200).empty());
}

TEST(MeterFaults, EchoingLineSendsTheRequestBackBeforeTheAnswer) {
  MeterSimProcess sim({"--fault", "echo"});
  RawLine line(sim.DevicePath());
  const Bytes request = Request(1, 5, 9, 0, 0);
  line.Write(request);
  // The echo is as long as an answer, so it has to be taken off the line first or it would be read
  // as the reply.
  EXPECT_EQ(line.Read(11, 1000), request);
  const Bytes a = line.Read(11, 1000);
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(metersim_test::RealValue(a), 1.0f);  // parameter 9
  line.Write(std::string("AT"));  // whatever the line carries
  EXPECT_EQ(metersim_test::Text(line.Read(2, 1000)), "AT");
}

}  // namespace
