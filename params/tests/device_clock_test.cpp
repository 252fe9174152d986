// The clock's two label texts, the read job and the set job with its guard
// on the years a stamp can carry.
#include "device_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp1251.h"
#include "exchange.h"
#include "fake_meter_line.h"
#include "headless_host.h"
#include "input_error.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeMeterLine;

// The stamp is the decimal number YYMMDDhhmm: 4212312359 splits into 42, 12, 31, 23, 59. Leading
// zeros are lost in the number, so 304050607 is read as 03 04 05 06 07. Seconds come separately.
// Nothing is range-checked: month 16, day 84 and 200 seconds are shown as they are, the last with
// three digits.
TEST(ClockTextsFor, DecodesTheStampAndPadsBelowTen) {
  struct Case {
    MeterStamp v;
    std::uint8_t s;
    const char* date;
    const char* time;
  };
  const std::vector<Case> cases{
      {0, 0, "Дата:  2000.00.00 ", "Время:  00:00:00"},
      {4212312359u, 59, "Дата:  2042.12.31 ", "Время:  23:59:59"},
      {304050607u, 8, "Дата:  2003.04.05 ", "Время:  06:07:08"},
      {16843009u, 1, "Дата:  2000.16.84 ", "Время:  30:09:01"},  // the 0x01 fill
      {1104081405u, 7, "Дата:  2011.04.08 ", "Время:  14:05:07"},
      {1012312359u, 10, "Дата:  2010.12.31 ", "Время:  23:59:10"},
      {0, 200, "Дата:  2000.00.00 ", "Время:  00:00:200"},
  };
  for (const auto& c : cases) {
    const ClockTexts t = ClockTextsFor(c.v, c.s);
    EXPECT_EQ(t.date, c.date) << c.v;
    EXPECT_EQ(t.time, c.time) << c.v;
  }
  // Counted in code page 1251, where a character is one byte; in UTF-8 the four Cyrillic letters
  // would take two each and give 22.
  EXPECT_EQ(Cp1251(ClockTextsFor(0, 0).date).size(), 18u);  // characters on the label
}

// The link points at the line inside the same object, so a Fixture must not be copied or moved.
// Until a responder is set, the line stays silent.
struct Fixture {
  FakeMeterLine line;
  MeterLink link;
  HeadlessHost host;
  Fixture() {
    link.serial = &line;
    link.session.deviceAddress = 1;
  }
  // Repeats the request's address and command bytes, with zeros for the rest.
  void AnswerSetClock() {
    line.responder = [](const Bytes& r) { return std::optional(FakeMeterLine::Answer(r[1], r[2], 0, 0, 0)); };
  }
};

TEST(RunClockReadJob, ShowsTheMeterClockOnLabels40And41) {
  Fixture f;
  f.link.session.failureFlag = 1;  // from an earlier job: the read leaves it
  // Seconds 7 and stamp 1104081405, which is 11 04 08 14 05.
  f.line.responder = [](const Bytes& r) { return std::optional(FakeMeterLine::Answer(r[1], r[2], 7, 0, 1104081405u)); };
  const ClockReadResult read = RunClockReadJob(f.link, f.host);
  EXPECT_EQ(read.failedExchanges, 0);
  EXPECT_EQ(read.reading.stamp, 1104081405u);
  EXPECT_EQ(read.reading.seconds, 7);
  EXPECT_TRUE(read.reading.ok);
  EXPECT_EQ(f.host.shown.at(Quantity::ClockDate), "Дата:  2011.04.08 ");
  EXPECT_EQ(f.host.shown.at(Quantity::ClockTime), "Время:  14:05:07");
  EXPECT_EQ(f.link.session.failureFlag, 1);
  EXPECT_TRUE(f.host.statusHistory.empty());
  EXPECT_TRUE(f.host.progressHistory.empty());
  ASSERT_EQ(f.line.sent.size(), 1u);
  EXPECT_EQ(f.line.sent[0].bytes[2], kCmdReadClock);
}

// With no answer, each byte keeps the fill 0x01: the stamp is 0x01010101 = 16843009 and the
// seconds are 1.
TEST(RunClockReadJob, SilentMeterShowsTheFill) {
  Fixture f;
  const ClockReadResult read = RunClockReadJob(f.link, f.host);
  EXPECT_EQ(read.failedExchanges, 1);
  // The fill it shows is what it returns, marked failed.
  EXPECT_EQ(read.reading.stamp, 16843009u);
  EXPECT_EQ(read.reading.seconds, 1);
  EXPECT_FALSE(read.reading.ok);
  EXPECT_EQ(f.host.shown.at(Quantity::ClockDate), "Дата:  2000.16.84 ");
  EXPECT_EQ(f.host.shown.at(Quantity::ClockTime), "Время:  30:09:01");
  // One failed exchange stands for 16 sends, since the request is repeated before it is given up.
  EXPECT_EQ(f.line.sent.size(), 16u);
  EXPECT_EQ(f.link.session.failureFlag, 1);  // set by the exchange, not by the job
  EXPECT_TRUE(f.host.statusHistory.empty());
}

// Byte 3 carries the seconds (58 = 0x3A), byte 4 is zero, and bytes 5 to 8 hold the stamp with its
// lowest byte first, so 0x41BEC369 goes out as 69 C3 BE 41. The 2042 stamp is above the signed
// 32-bit range and must be built unsigned.
TEST(RunClockSetJob, SendsThePcTimeAsAStampWithTheSeconds) {
  struct Case {
    PcDateTime now;
    Bytes bytes3to8;
  };
  const std::vector<Case> cases{
      // 1103020905 = 0x41BEC369
      {{2011, 3, 2, 9, 5, 3}, {0x03, 0x00, 0x69, 0xC3, 0xBE, 0x41}},
      // the year 2000 goes out as 0: 0*100000000 + 1*1000000 + 1*10000 = 1010000 = 0x000F6950
      {{2000, 1, 1, 0, 0, 0}, {0x00, 0x00, 0x50, 0x69, 0x0F, 0x00}},
      // 4212312359 = 0xFB12C927
      {{2042, 12, 31, 23, 59, 58}, {0x3A, 0x00, 0x27, 0xC9, 0x12, 0xFB}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.AnswerSetClock();
    f.host.now = c.now;
    RunClockSetJob(f.link, f.host);
    ASSERT_EQ(f.line.sent.size(), 1u);
    const Bytes& b = f.line.sent[0].bytes;
    EXPECT_EQ(b[2], kCmdSetClock);
    EXPECT_EQ(Bytes(b.begin() + 3, b.begin() + 9), c.bytes3to8) << c.now.year;
    EXPECT_TRUE(f.host.shown.empty());  // no read-back
    EXPECT_TRUE(f.host.statusHistory.empty());
  }
}

// Years count from 2000, so 1999 and 1980 have no stamp. 2043 would need at least 4300000000, more
// than the 4294967295 that 32 bits hold, which makes 2042 the last year that fits.
TEST(RunClockSetJob, RefusesAYearTheStampCannotCarry) {
  for (int year : {1999, 2043, 1980}) {
    Fixture f;
    // The meter would answer here, so an empty line shows that the job itself refused before
    // sending.
    f.AnswerSetClock();
    f.host.now = {year, 6, 15, 12, 0, 0};
    try {
      RunClockSetJob(f.link, f.host);
      ADD_FAILURE() << year << " was sent";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(year)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(f.line.sent.empty());
    EXPECT_EQ(f.link.counters.requests, 0);
  }
}

}  // namespace
}  // namespace talvik
