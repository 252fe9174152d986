#pragma once
#include <array>
#include <cstdint>

#include "line_state.h"
#include "meter_frame.h"

namespace talvik {

// The request bytes a meter may echo in its answer: the address (byte 1),
// the command code (byte 2) and the index (byte 3; not for ReadClock, whose
// byte 3 carries the seconds).
enum EchoByte : std::uint8_t { kEchoAddress = 0, kEchoCode = 1, kEchoIndex = 2 };
inline constexpr std::size_t kEchoBytes = 3;
// Good answers in a row that must echo a byte before it is demanded.
inline constexpr std::uint8_t kEchoLearnAnswers = 8;

struct EchoByteLearning {
  std::uint8_t streak = 0;      // good answers in a row that echoed it
  std::uint8_t firstValue = 0;  // the request's byte at the streak's start
  bool varied = false;          // the request's byte changed within the streak
  bool learned = false;         // demanded of every answer until Start
  bool notEchoed = false;       // a taken answer carried another value: not compared until learned

  // Seen to echo it: two answers in a row carried the request's byte, and
  // it was not the same value both times (a meter that keeps byte 3 at 0
  // echoes nothing).
  bool SeenEchoing() const { return learned || varied; }
};

// What the link has learned since Start of this line and of how its meter
// answers, and what it turned away. A meter that echoes nothing teaches
// nothing and is taken as it answers. Start forgets all of it: another
// meter, another modem or adapter may be behind the same port.
struct EchoLearning {
  std::array<EchoByteLearning, kEchoBytes> bytes{};
  std::int32_t rejectedAnswers = 0;  // right sum, wrong echo: another request's answer
  std::int32_t staleAnswers = 0;     // of those, answers to the request before
  std::int32_t echoesSkipped = 0;    // the line's own copy of a request, passed over
  std::int32_t echoesTaken = 0;      // copies taken, then the line was seen to echo: counted failed

  bool Learned(EchoByte b) const { return bytes[b].learned; }
};

// State of the one meter line, from start-up to exit.
struct LinkSession {
  std::uint8_t portNumber = 0;
  std::uint8_t deviceAddress = 0;
  std::uint16_t expectedResponseLength = 11;
  std::int16_t lastReceiveResult = 0;
  std::uint16_t receiveReportWord = 200;
  std::uint8_t lastSum = 0;
  std::uint8_t badResponse = 0;
  std::uint8_t failureFlag = 0;  // set by an exchange that used up its attempts
  EchoLearning echo;
  LineState line;
  RecentRequests recent;
};

struct LinkCounters {
  std::int32_t requests = 0;
  std::int32_t timeouts = 0;
  std::int32_t errors = 0;
};

}  // namespace talvik
