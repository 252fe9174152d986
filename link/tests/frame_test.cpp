// The frames the exchanges put on the line, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Line {
  testing::FakeMeterLine fake;
  MeterLink link;
  explicit Line(std::uint8_t address) {
    link.serial = &fake;
    link.session.deviceAddress = address;
    // Answers each request at once with a valid frame, so an exchange ends after its first attempt
    // instead of retrying.
    fake.responder = [](const Bytes& r) { return testing::FakeMeterLine::Answer(r[1], r[2], 0, 0, 0); };
  }
  // at() throws when nothing was sent, which fails the test instead of reading past the end of an
  // empty vector.
  const Bytes& FirstFrame() const { return fake.sent.at(0).bytes; }
};

TEST(MeterFrame, ReadClockToAddressOne) {
  Line line(1);
  ReadClock(line.link);
  // Byte 9 is the sum of all the other bytes, the closing 0x0D included: 0x23 + 0x01 + 0x01 + 0x0D
  // = 0x32.
  EXPECT_EQ(line.FirstFrame(), (Bytes{0x23, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x0D}));
}

TEST(MeterFrame, ReadParameterNineAtAddressZero) {
  Line line(0);
  ReadParameter(line.link, 9);
  EXPECT_EQ(line.FirstFrame(), (Bytes{0x23, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x0D}));
}

TEST(MeterFrame, ReadArchiveRealCarriesTheStampLittleEndian) {
  Line line(1);
  // The stamp is 1103020500, or 0x41BEC1D4, and goes out lowest byte first in bytes 5 to 8.
  ReadArchiveReal(line.link, 9, 0, MakeMeterStamp(11, 3, 2, 5, 0));
  EXPECT_EQ(line.FirstFrame(), (Bytes{0x23, 0x01, 0x0B, 0x09, 0x00, 0xD4, 0xC1, 0xBE, 0x41, 0xD9, 0x0D}));
}

TEST(MeterFrame, ChecksumWrapsModulo256) {
  Line line(255);
  ReadArchiveInteger(line.link, 8, 3, 0xFFFFFFFFu);
  // The other bytes add up to 0x542, of which only the low byte 0x42 is sent.
  EXPECT_EQ(line.FirstFrame(), (Bytes{0x23, 0xFF, 0x0C, 0x08, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0x0D}));
}

TEST(MeterFrame, SetClockSendsSecondsInByteThree) {
  Line line(1);
  SetClock(line.link, 3, 1103020905u);  // 0x41BEC369
  EXPECT_EQ(line.FirstFrame(), (Bytes{0x23, 0x01, 0x00, 0x03, 0x00, 0x69, 0xC3, 0xBE, 0x41, 0x5F, 0x0D}));
}

// The decimal digits read as year, month, day, hour and minute, two each. In the four bytes a
// frame has for it, this form fits up to the end of year 42.
TEST(MeterStamp, ExampleOfTheLastMinuteOf2010) { EXPECT_EQ(MakeMeterStamp(10, 12, 31, 23, 59), 1012312359u); }

}  // namespace
}  // namespace talvik
