// The modem command lines as they reach the line.
#include "modem_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters as bytes without any conversion, so it serves for the ASCII cases; the
// Cyrillic one spells out its bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct CommandCase {
  std::string label;
  std::function<void(MeterLink&)> send;
  Bytes expected;
};

std::vector<CommandCase> Cases() {
  // A dial line is always 15 bytes and a carriage return: longer text is cut, shorter is filled
  // with blanks. The length counts after conversion to code page 1251, so "ATDКо1" takes 6 bytes
  // and 9 blanks although it is 8 bytes in UTF-8. The escape goes out as three plus signs with no
  // carriage return.
  return {
      // 18 characters: "ATD+79001234567" are the first 15.
      {"DialCutsAfter15", [](MeterLink& l) { SendDialCommand(l, "ATD+79001234567890"); },
       Text("ATD+79001234567\r")},
      {"DialExactly15", [](MeterLink& l) { SendDialCommand(l, "ATD+79000000000"); }, Text("ATD+79000000000\r")},
      {"DialShortPaddedWithBlanks", [](MeterLink& l) { SendDialCommand(l, "ATD123"); },
       Text("ATD123         \r")},
      {"DialEmpty", [](MeterLink& l) { SendDialCommand(l, ""); }, Text("               \r")},
      {"DialGoesOutInCp1251", [](MeterLink& l) { SendDialCommand(l, "ATDКо1"); },
       Bytes{'A', 'T', 'D', 0xCA, 0xEE, '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x0D}},
      {"Escape", [](MeterLink& l) { SendEscape(l); }, Bytes{0x2B, 0x2B, 0x2B}},
      {"HangUp", [](MeterLink& l) { SendHangUp(l); }, Bytes{0x41, 0x54, 0x48, 0x0D}},
  };
}

// Makes GoogleTest name the case by its label when it reports a failure, instead of dumping the
// object's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.label; }

class ModemCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ModemCommand, SendsItsBytesOnceAndFillsTheResponse) {
  testing::FakeMeterLine line;
  line.pending = {0x55, 0x66};  // the modem's earlier words: not to be read
  MeterLink link;
  link.serial = &line;
  link.session.portNumber = 4;
  // The session and the counters start from values that differ from their defaults, so that any
  // write to them by a modem command shows below.
  link.session.failureFlag = 1;
  link.session.lastReceiveResult = -1;
  link.counters = LinkCounters{5, 6, 7};
  // A pattern other than the fill, so that the place where the fill stops can be seen.
  link.response.bytes.fill(0xAA);

  GetParam().send(link);

  ASSERT_EQ(line.sent.size(), 1u);
  EXPECT_EQ(line.sent[0].port, 4);
  EXPECT_EQ(line.sent[0].bytes, GetParam().expected);
  for (std::size_t i = 0; i < MeterResponse::kSize; ++i) {
    // The first 52 bytes, 0 to 51, are overwritten with 0x01; the rest of the response keeps what
    // it held.
    EXPECT_EQ(link.response.bytes[i], i < 52 ? 0x01 : 0xAA) << "response byte " << i;
  }
  // A modem command only sends. It reads no reply, and so the two waiting bytes are still there
  // afterwards.
  EXPECT_EQ(line.receives, 0);
  EXPECT_EQ(line.pending.size(), 2u);
  EXPECT_EQ(link.session.failureFlag, 1);
  EXPECT_EQ(link.session.lastReceiveResult, -1);
  EXPECT_EQ(link.counters.requests, 5);
  EXPECT_EQ(link.counters.timeouts, 6);
  EXPECT_EQ(link.counters.errors, 7);
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ModemCommand, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.label; });

TEST(ModemCommandFlag, ClearFlagStaysClear) {
  testing::FakeMeterLine line;
  MeterLink link;
  link.serial = &line;
  SendDialCommand(link, "ATD1");
  SendEscape(link);
  SendHangUp(link);
  // The counterpart of the test above, which starts with the flag set: together they show that the
  // commands leave it alone either way.
  EXPECT_EQ(link.session.failureFlag, 0);
  EXPECT_EQ(link.counters.requests, 0);
  ASSERT_EQ(line.sent.size(), 3u);
}

TEST(ModemCommandFlag, NoSerialLayerSendsNothing) {
  MeterLink link;
  // With no serial layer set the commands must return without using the pointer, yet they still
  // fill the response up to byte 51.
  SendDialCommand(link, "ATD1");
  SendHangUp(link);
  EXPECT_EQ(link.response.bytes[51], 0x01);
  EXPECT_EQ(link.response.bytes[52], 0x00);
}

}  // namespace
}  // namespace talvik

namespace talvik {
namespace {

// The window handles a dial or hang-up press at the pump of an exchange
// attempt; the exchange's retries must still send its own frame.
class PressingPump : public LinkPump {
 public:
  // Keeps a reference, so the link has to outlive the pump.
  explicit PressingPump(MeterLink& link) : link_(link) {}
  void ProcessMessages() override {
    // Only the first call acts. Later attempts pump again, and repeating the commands there would
    // break the count of six lines sent.
    if (++pumps_ == 1) {
      SendDialCommand(link_, "ATD+79001234567");
      SendEscape(link_);
      SendHangUp(link_);
    }
  }

 private:
  MeterLink& link_;
  int pumps_ = 0;
};

TEST(ModemCommandInsideAnExchange, RetriesSendTheExchangesOwnFrame) {
  testing::FakeMeterLine line;
  MeterLink link;
  link.serial = &line;
  PressingPump pump(link);
  link.pump = &pump;
  int frames = 0;
  line.responder = [&frames](const Bytes& r) -> std::optional<Bytes> {
    // The length is tested first, so the modem lines of 16, 3 and 4 bytes are neither answered nor
    // counted as frames.
    if (r.size() != 11 || ++frames < 3) return std::nullopt;  // the third frame is answered
    return testing::FakeMeterLine::Answer(r[1], r[2], r[3], 0, 77);
  };
  EXPECT_EQ(ReadCounter(link, 9).value, 77.0);
  // Counter 9 at address 0, the session's default. A retry built from anything the modem commands
  // had overwritten would differ from these bytes.
  const Bytes frame{0x23, 0x00, 0x08, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x0D};
  std::vector<Bytes> frames11;
  for (const auto& s : line.sent)
    if (s.bytes.size() == 11) frames11.push_back(s.bytes);
  ASSERT_EQ(frames11.size(), 3u);
  for (const Bytes& f : frames11) EXPECT_EQ(f, frame);
  EXPECT_EQ(line.sent.size(), 6u);  // three frames and the three modem lines
  // The two unanswered attempts; the three modem lines add none.
  EXPECT_EQ(link.counters.errors, 2);
}

}  // namespace
}  // namespace talvik
