/*
 * Runs the whole current-values job against a scripted meter and a headless host, then checks
 * label texts, the frames sent, progress, status and stored values. JobRig wires line, link and
 * host together; a test sets parameters, answers or silence on it, calls Run once and looks at
 * what the host and table recorded. Hooks on the host's pump look at or change state in mid-run,
 * which shows the order of reading and labelling. Cases with silence lean on the fill that a
 * failed exchange leaves, four bytes of 0x01.
 */
#include "current_values_job.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cp1251.h"
#include "exchange.h"
#include "fake_meter_line.h"
#include "headless_host.h"

namespace talvik {
namespace {

using testing::FakeMeterLine;

// A meter whose current values, counters and clock come from maps; the
// others read 0. Silent when told so.
struct JobRig {
  FakeMeterLine line;
  HeadlessHost host;
  MeterLink link;
  MeterValueTable values;
  ColumnFormat format;
  CounterDivisor divisor;
  // Keys are index bytes, not table entries: currents[4] lands in entry 260 and counters[5] in
  // entry 517. A missing key answers 0.
  std::map<int, float> currents;
  std::map<int, std::uint32_t> counters;
  // Decimal digit pairs: 11 04 08 14 05 is shown as 2011.04.08 14:05, with the seconds kept apart.
  std::uint32_t clockStamp = 1104081405;
  std::uint8_t clockSeconds = 7;
  bool silent = false;
  std::set<std::pair<int, int>> silentAsks;  // (command code, index byte) left unanswered

  JobRig() {
    // The link and the responder keep addresses inside this rig, so it must stay where it was
    // built; a copy would still use the original's members.
    link.serial = &line;
    link.pump = &host;
    link.session.portNumber = 1;
    link.session.deviceAddress = 1;
    line.responder = [this](const std::vector<std::uint8_t>& req) -> std::optional<std::vector<std::uint8_t>> {
      const std::uint8_t code = req[2];
      const std::uint8_t index = req[3];
      if (silent || silentAsks.count({code, index}) != 0) return std::nullopt;
      std::uint32_t value = 0;
      std::uint8_t byte3 = index;
      // Current values travel as the bit pattern of a float, counters as plain integers.
      if (code == kCmdReadCurrentValue && currents.count(index)) value = std::bit_cast<std::uint32_t>(currents[index]);
      if (code == kCmdReadCounter && counters.count(index)) value = counters[index];
      if (code == kCmdReadClock) {
        value = clockStamp;
        // The clock's answer carries its seconds in the byte where other answers echo the index.
        byte3 = clockSeconds;
      }
      return FakeMeterLine::Answer(req[1], code, byte3, 0, value);
    };
  }

  JobResult Run() { return RunCurrentValuesJob(link, values, format, divisor, host); }
  std::string Shown(Quantity q) { return host.shown.at(q); }
};

// The start of a label as long as the prefix it should begin with.
std::string LabelStart(const std::string& label, const std::string& prefix) { return label.substr(0, prefix.size()); }

// Maximum flow of channel 1 -> decimals of its slots, seen in the flow,
// mass-flow, heat-power, mass and heat labels.
struct MaxFlowCase {
  const char* name;
  double maxFlow;
  const char* flow;       // Label2, entry 256 = 12.375 in width 6
  const char* massFlow;   // Label22, entry 268 = 12.375 in width 6
  const char* heatPower;  // Label30, entry 272 = 12.375 in width 7
  const char* mass;       // Label26, counter 512 = 12345
  const char* heat;       // Label31, counter 516 = 12345
};

const MaxFlowCase kMaxFlowCases[] = {
    {"exactly10_four", 10, "G1,м3/час: 12.3750", "m1,т/час: 12.3750", "W1,Гдж/час: 12.3750", "M1,т:      12.345",
     "Q1,Гдж:      12.345"},
    {"over10_three", 10.5, "G1,м3/час: 12.375", "m1,т/час: 12.375", "W1,Гдж/час:  12.375", "M1,т:      123.45",
     "Q1,Гдж:      123.45"},
    {"exactly10000_one", 10000, "G1,м3/час:   12.4", "m1,т/час:   12.4", "W1,Гдж/час:    12.4",
     "M1,т:       12345", "Q1,Гдж:       12345"},
    {"over10000_none", 10000.5, "G1,м3/час:     12", "m1,т/час:     12", "W1,Гдж/час:      12",
     "M1,т:   123450.00", "Q1,Гдж:   123450.00"},
};

// GoogleTest finds this by argument type and prints the case name instead of the struct's raw
// bytes, so it must stay in the struct's namespace.
void PrintTo(const MaxFlowCase& c, std::ostream* os) { *os << c.name; }

class MaxFlowLabelsTest : public ::testing::TestWithParam<MaxFlowCase> {};

TEST_P(MaxFlowLabelsTest, FlowAndCounterLabels) {
  const MaxFlowCase& c = GetParam();
  JobRig rig;
  rig.values.Parameter(10) = c.maxFlow;
  // Indices 0, 12 and 16 fill entries 256, 268 and 272; counters 0 and 4 fill 512 and 516.
  rig.currents = {{0, 12.375f}, {12, 12.375f}, {16, 12.375f}};
  rig.counters = {{0, 12345}, {4, 12345}};
  rig.Run();
  EXPECT_EQ(rig.Shown(Quantity::Flow1), c.flow);
  EXPECT_EQ(rig.Shown(Quantity::MassFlow1), c.massFlow);
  EXPECT_EQ(rig.Shown(Quantity::HeatPower1), c.heatPower);
  EXPECT_EQ(rig.Shown(Quantity::Mass1), c.mass);
  EXPECT_EQ(rig.Shown(Quantity::Heat1), c.heat);
  // Channel 2 keeps maximum flow 0: four decimals.
  EXPECT_EQ(rig.Shown(Quantity::Flow2), "G2,м3/час: 0.0000");
}

INSTANTIATE_TEST_SUITE_P(Thresholds, MaxFlowLabelsTest, ::testing::ValuesIn(kMaxFlowCases),
                         [](const ::testing::TestParamInfo<MaxFlowCase>& info) { return info.param.name; });

TEST(CurrentValuesJobTest, FixedWidthLabelsAndTimeCounters) {
  JobRig rig;
  // These floats are exact in binary, so the expected digits don't hinge on rounding. Indices 4,
  // 8, 24 and 18 are channel 1's temperature, pressure, density and enthalpy.
  rig.currents = {{4, 21.5f}, {8, 0.625f}, {24, 998.5f}, {18, 350.25f}};
  // 123456789 / 10000 = 12345.6789 is ten characters, so width 11 adds one space after the
  // prefix's own.
  rig.counters = {{5, 123456789}, {7, 123456789}, {8, 123456789}};
  rig.Run();
  EXPECT_EQ(rig.Shown(Quantity::Temperature1), "T1,гр.C:  21.50");
  EXPECT_EQ(rig.Shown(Quantity::Pressure1), "P1,Мпа: 0.625");
  EXPECT_EQ(rig.Shown(Quantity::Density1), "П1,кг/м3:   998.5");
  EXPECT_EQ(rig.Shown(Quantity::Enthalpy1), "Э1,кДж/кг: 350.250");
  EXPECT_EQ(rig.Shown(Quantity::WorkTime1), "В1,час:  12345.6789");
  EXPECT_EQ(rig.Shown(Quantity::WorkTime2), "В2,час:  12345.6789");
  EXPECT_EQ(rig.Shown(Quantity::MainsTime), "Tс,ч:  12345.6789");
}

TEST(CurrentValuesJobTest, CommaLocale) {
  JobRig rig;
  rig.host.separator = ',';
  rig.currents = {{4, 21.5f}};
  rig.counters = {{0, 12345}, {5, 123456789}};
  rig.Run();
  EXPECT_EQ(rig.Shown(Quantity::Temperature1), "T1,гр.C:  21,50");
  EXPECT_EQ(rig.Shown(Quantity::Mass1), "M1,т:      12,345");
  EXPECT_EQ(rig.Shown(Quantity::WorkTime1), "В1,час:  12345,6789");
}

TEST(CurrentValuesJobTest, Cp1251BytesOfLatinAndCyrillicLetters) {
  JobRig rig;
  rig.values.Parameter(9) = 1;
  rig.Run();
  // The look-alike letters must be the right ones: compare the code page bytes.
  const auto prefix = [&](Quantity q, std::size_t len) { return Cp1251(rig.host.shown.at(q)).substr(0, len); };
  // Lengths count code page bytes, one per letter, while a Cyrillic letter takes two in UTF-8.
  EXPECT_EQ(prefix(Quantity::Temperature1, 9), "T1,\xE3\xF0.C: ");             // Latin T and C
  // The literals are split because a hex escape swallows every hex digit after it: \xCF followed
  // by 1 would read as one number.
  EXPECT_EQ(prefix(Quantity::Density1, 10), "\xCF" "1,\xEA\xE3/\xEC" "3: ");  // Cyrillic П, м
  EXPECT_EQ(prefix(Quantity::Enthalpy1, 11), "\xDD" "1,\xEA\xC4\xE6/\xEA\xE3: ");  // Cyrillic Э
  EXPECT_EQ(prefix(Quantity::MassFlow1, 10), "m1,\xF2/\xF7\xE0\xF1: ");    // Latin m
  EXPECT_EQ(prefix(Quantity::Mass1, 6), "M1,\xF2: ");                  // Latin M
  EXPECT_EQ(prefix(Quantity::Heat1, 9), "Q1,\xC3\xEA\xE0\xEB: ");      // Latin Q
  EXPECT_EQ(prefix(Quantity::WorkTime1, 8), "\xC2" "1,\xF7\xE0\xF1: ");    // Cyrillic В
  EXPECT_EQ(prefix(Quantity::MainsTime, 6), "T\xF1,\xF7: ");               // Latin T, Cyrillic с
  EXPECT_EQ(prefix(Quantity::Abnormal1, 5), "\xCD\xD1" "1: ");             // Cyrillic НС
}

struct EnergyUnitCase {
  const char* name;
  double entry9;
  const char* unit;
};

// 0.5 shows that the rule is nonzero, not equal to one. NaN is unequal to zero too, so its row
// guards the separate NaN check in HeatInGcal.
const EnergyUnitCase kEnergyUnitCases[] = {
    {"zero_gj", 0.0, "Гдж"},
    {"one_gcal", 1.0, "Гкал"},
    {"fraction_gcal", 0.5, "Гкал"},
    {"nan_counts_as_zero", std::numeric_limits<double>::quiet_NaN(), "Гдж"},
};

void PrintTo(const EnergyUnitCase& c, std::ostream* os) { *os << c.name; }

class EnergyUnitTest : public ::testing::TestWithParam<EnergyUnitCase> {};

TEST_P(EnergyUnitTest, AllFourHeatLabels) {
  const EnergyUnitCase& c = GetParam();
  JobRig rig;
  rig.values.Parameter(9) = c.entry9;
  rig.Run();
  const std::string u = c.unit;
  EXPECT_EQ(LabelStart(rig.Shown(Quantity::HeatPower1), "W1," + u + "/час: "), "W1," + u + "/час: ");
  EXPECT_EQ(LabelStart(rig.Shown(Quantity::HeatPower2), "W2," + u + "/час: "), "W2," + u + "/час: ");
  EXPECT_EQ(LabelStart(rig.Shown(Quantity::Heat1), "Q1," + u + ": "), "Q1," + u + ": ");
  EXPECT_EQ(LabelStart(rig.Shown(Quantity::Heat2), "Q2," + u + ": "), "Q2," + u + ": ");
}

INSTANTIATE_TEST_SUITE_P(Entry9, EnergyUnitTest, ::testing::ValuesIn(kEnergyUnitCases),
                         [](const ::testing::TestParamInfo<EnergyUnitCase>& info) { return info.param.name; });

TEST(CurrentValuesJobTest, EnergyUnitTestedAgainBeforeCounterLabels) {
  JobRig rig;
  // The unit changes while the counters are read: the power labels were
  // already written with GJ, the heat labels see Gcal.
  rig.host.onPump = [&] {
    // sent.back() is the request under way; it needs a frame sent before the host pumps.
    if (rig.line.sent.back().bytes[2] == kCmdReadCounter) rig.values.Parameter(9) = 1;
  };
  rig.Run();
  EXPECT_EQ(LabelStart(rig.Shown(Quantity::HeatPower1), "W1,Гдж/час: "), "W1,Гдж/час: ");
  EXPECT_EQ(LabelStart(rig.Shown(Quantity::Heat1), "Q1,Гкал: "), "Q1,Гкал: ");
}

TEST(CurrentValuesJobTest, AbnormalWordsAreOred) {
  JobRig rig;
  // Counters 24 and 25 fill entries 536 and 537. Bit 0 is G1< and bit 12 is T1<, yet T1< prints
  // first because the label table, not the bit number, sets the order.
  rig.counters = {{24, 1u << 0}, {25, 1u << 12}};
  rig.Run();
  EXPECT_EQ(rig.values.entries[536], 1.0);
  EXPECT_EQ(rig.values.entries[537], 4096.0);
  EXPECT_EQ(rig.Shown(Quantity::Abnormal1), "НС1: T1<  G1<  ");
  EXPECT_EQ(rig.Shown(Quantity::Abnormal2), "НС2: ");
  EXPECT_EQ(rig.Shown(Quantity::Abnormal3), "НС3: ");
  EXPECT_EQ(rig.Shown(Quantity::Abnormal4), "НС4: ");
}

TEST(CurrentValuesJobTest, ExchangesInOrderAndFailureFlagLeftAlone) {
  JobRig rig;
  rig.link.session.failureFlag = 1;  // from an earlier job
  rig.Run();
  std::vector<std::pair<int, int>> expected;
  // Each request is answered at once, so 31 + 26 + 1 = 58 exchanges send just 58 frames; a retry
  // would break the comparison.
  for (int i = 0; i <= 30; ++i) expected.emplace_back(kCmdReadCurrentValue, i);
  for (int i = 0; i <= 25; ++i) expected.emplace_back(kCmdReadCounter, i);
  expected.emplace_back(kCmdReadClock, 0);
  std::vector<std::pair<int, int>> sent;
  for (const auto& r : rig.line.sent) sent.emplace_back(r.bytes[2], r.bytes[3]);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(rig.link.session.failureFlag, 1);
  EXPECT_EQ(rig.Shown(Quantity::ClockDate), "Дата:  2011.04.08 ");
  EXPECT_EQ(rig.Shown(Quantity::ClockTime), "Время:  14:05:07");
}

TEST(CurrentValuesJobTest, StatusAndProgressSequence) {
  JobRig rig;
  rig.Run();
  std::vector<int> expected;
  for (int i = 0; i <= 30; ++i) expected.push_back(2 * i);
  // 60 comes twice in a row, as the last current value's step and the first counter's.
  for (int i = 0; i <= 25; ++i) expected.push_back(60 + i);
  expected.push_back(100);
  EXPECT_EQ(rig.host.progressHistory, expected);
  EXPECT_EQ(rig.host.statusHistory,
            (std::vector<std::string>{"Считывание параметров", "Параметры считаны"}));
}

TEST(CurrentValuesJobTest, FirstTabsShownWhileCountersAreRead) {
  JobRig rig;
  rig.currents = {{0, 3.5f}};
  std::optional<std::string> flowDuringCounters;
  // Starts true so that the test fails if the hook doesn't see the first counter request; the
  // empty optional above serves likewise.
  bool massDuringCounters = true;
  rig.host.onPump = [&] {
    const auto& req = rig.line.sent.back().bytes;
    if (req[2] == kCmdReadCounter && req[3] == 0) {
      if (rig.host.shown.count(Quantity::Flow1)) flowDuringCounters = rig.host.shown.at(Quantity::Flow1);
      massDuringCounters = rig.host.shown.count(Quantity::Mass1) != 0;
    }
  };
  rig.Run();
  EXPECT_EQ(flowDuringCounters, "G1,м3/час: 3.5000");
  EXPECT_FALSE(massDuringCounters);
}

TEST(CurrentValuesJobTest, SilentLineRunsToTheEndWithTheFill) {
  JobRig rig;
  rig.silent = true;
  rig.Run();
  // 57 exchanges of 11 attempts and the clock read of 16.
  EXPECT_EQ(rig.line.sent.size(), 57u * 11u + 16u);
  // Timeouts count whole exchanges, not attempts: 643 frames make 58.
  EXPECT_EQ(rig.link.counters.timeouts, 58);
  EXPECT_EQ(rig.host.jobStatus, "Параметры считаны, сбоев: 58");
  EXPECT_EQ(rig.host.progress, 100);
  EXPECT_EQ(rig.values.Counter(0), 16843009.0);
  // 0x01010101 as a float is about 2.37e-38.
  EXPECT_EQ(rig.Shown(Quantity::Flow1), "G1,м3/час: 0.0000");
  EXPECT_EQ(rig.Shown(Quantity::Temperature1), "T1,гр.C:   0.00");
  // The fill 16843009 is shown with the default four-decimal slot: divided by 1000 here, by 10000
  // for the hours below.
  EXPECT_EQ(rig.Shown(Quantity::Mass1), "M1,т:   16843.009");
  EXPECT_EQ(rig.Shown(Quantity::WorkTime1), "В1,час:   1684.3009");
  // 0x01010101 has bits 0, 8, 16 and 24 set: G1<, G3o, T3< and P3<. Both words hold the same fill,
  // so the OR adds nothing.
  EXPECT_EQ(rig.Shown(Quantity::Abnormal1), "НС1: G1<  ");
  EXPECT_EQ(rig.Shown(Quantity::Abnormal2), "НС2: ");
  EXPECT_EQ(rig.Shown(Quantity::Abnormal3), "НС3: T3<  P3<  G3o  ");
  EXPECT_EQ(rig.Shown(Quantity::Abnormal4), "НС4: ");
  // Padded to ten digits the fill reads 00 16 84 30 09, hence month 16 and hour 30; the seconds
  // byte is 1.
  EXPECT_EQ(rig.Shown(Quantity::ClockDate), "Дата:  2000.16.84 ");
  EXPECT_EQ(rig.Shown(Quantity::ClockTime), "Время:  30:09:01");
}

// The meter's clock the job keeps (for the store and the attention list) is
// the one its labels show: the stamp and seconds answered, or the fill of a
// clock read that failed, marked so.
TEST(CurrentValuesJobTest, KeepsTheClockItShows) {
  JobRig answered;
  answered.Run();
  EXPECT_EQ(answered.values.clock.stamp, 1104081405u);
  EXPECT_EQ(answered.values.clock.seconds, 7);
  EXPECT_TRUE(answered.values.clock.ok);
  EXPECT_EQ(answered.Shown(Quantity::ClockTime), "Время:  14:05:07");

  // Only the clock goes unanswered, so ok turns false through its own exchange while the fill is
  // kept and shown like a real stamp.
  JobRig silentClock;
  silentClock.silentAsks = {{kCmdReadClock, 0}};
  silentClock.Run();
  EXPECT_EQ(silentClock.values.clock.stamp, 16843009u);  // four bytes 0x01
  EXPECT_EQ(silentClock.values.clock.seconds, 1);
  EXPECT_FALSE(silentClock.values.clock.ok);
  EXPECT_EQ(silentClock.Shown(Quantity::ClockDate), "Дата:  2000.16.84 ");
}

// The end status counts the exchanges that used up their attempts, the
// clock read among them; a job without one keeps the plain text.
struct FailedAsksCase {
  const char* name;
  // A set, so its size equals the number of exchanges expected to fail.
  std::set<std::pair<int, int>> silent;
  const char* status;
};
// The last case writes the command as a bare 4 and works only while kCmdReadCurrentValue has that
// value; its index 30 is the last current value.
const FailedAsksCase kFailedAsksCases[] = {
    {"none", {}, "Параметры считаны"},
    {"one current value", {{kCmdReadCurrentValue, 5}}, "Параметры считаны, сбоев: 1"},
    {"the last counter", {{kCmdReadCounter, 25}}, "Параметры считаны, сбоев: 1"},
    {"the clock", {{kCmdReadClock, 0}}, "Параметры считаны, сбоев: 1"},
    {"three kinds", {{kCmdReadCurrentValue, 0}, {kCmdReadCounter, 3}, {kCmdReadClock, 0}}, "Параметры считаны, сбоев: 3"},
    {"eleven values", {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}, {4, 30}},
     "Параметры считаны, сбоев: 11"},
};

void PrintTo(const FailedAsksCase& c, std::ostream* os) { *os << c.name; }

class FailedAsksTest : public ::testing::TestWithParam<FailedAsksCase> {};

TEST_P(FailedAsksTest, EndStatusCountsThem) {
  JobRig rig;
  rig.silentAsks = GetParam().silent;
  const JobResult result = rig.Run();
  EXPECT_EQ(result.failedExchanges, static_cast<int>(GetParam().silent.size()));
  EXPECT_EQ(rig.host.statusHistory,
            (std::vector<std::string>{"Считывание параметров", std::string(GetParam().status)}));
  EXPECT_EQ(rig.host.progress, 100);
}

INSTANTIATE_TEST_SUITE_P(Asks, FailedAsksTest, ::testing::ValuesIn(kFailedAsksCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Test names may hold only letters, digits and underscores, so «one
                           // current value» becomes one_current_value. The cast matters because
                           // isalnum is undefined for negative char values.
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

// No serial layer at all (a port that never opened): every exchange fails
// as a value, as before, and the end status says how many.
TEST(CurrentValuesJobTest, WithoutASerialLayerEveryExchangeFailsAndIsCounted) {
  JobRig rig;
  // Replaces the line the constructor wired in. Each exchange still counts as a timeout and leaves
  // the same fill as a silent line.
  rig.link.serial = nullptr;
  rig.Run();
  EXPECT_EQ(rig.link.counters.timeouts, 58);
  EXPECT_EQ(rig.link.session.failureFlag, 1);
  EXPECT_EQ(rig.host.jobStatus, "Параметры считаны, сбоев: 58");
  EXPECT_EQ(rig.values.Counter(0), 16843009.0);
  EXPECT_EQ(rig.Shown(Quantity::ClockDate), "Дата:  2000.16.84 ");
}

}  // namespace
}  // namespace talvik
