#pragma once
// One question-and-answer transaction with the meter, and the eight
// exchanges the jobs call. A failure is a value: the failure flag and the
// counters; the result is taken from the response buffer either way.
#include <cstdint>
#include <string>

#include "meter_link.h"

namespace talvik {

inline constexpr std::uint16_t kPreReadLength = 40;
inline constexpr std::uint16_t kMainReadTimeoutMs = 3000;
inline constexpr std::uint16_t kShortPreReadMs = 30;
inline constexpr std::uint16_t kParameterPreReadMs = 70;
inline constexpr int kUsualAttempts = 11;
inline constexpr int kIntegratorAttempts = 13;
inline constexpr int kClockReadAttempts = 16;
inline constexpr double kParameterLimit = 1000000.0;

enum MeterCommand : std::uint8_t {
  kCmdSetClock = 0,
  kCmdReadClock = 1,
  kCmdReadCurrentValue = 4,
  kCmdReadParameter = 5,
  kCmdReadCounter = 8,
  kCmdReadArchiveReal = 11,
  kCmdReadArchiveInteger = 12,
};

// Start, and each node of a round: what was learned of the line and its
// meter (echo, lateness, the requests sent before) is learned afresh.
void ForgetLine(LinkSession& session);
// The request bytes this meter was found to echo, by number ("1,2,3"), or
// "-" while none is.
std::string EchoedBytesText(const EchoLearning& echo);

// True when a good answer came before the attempts were used up.
bool RunExchange(MeterLink& link, std::uint8_t code, std::uint8_t index, std::uint8_t extra,
                 std::uint32_t value, std::uint16_t preReadTimeoutMs, int attempts);

// What an exchange yields: the value taken from the response buffer (good
// or not, as the reports print it) and whether its transaction succeeded.
template <typename T>
struct Reading {
  T value{};
  bool ok = false;
};

struct ClockReading {
  MeterStamp stamp = 0;
  std::uint8_t seconds = 0;
  bool ok = false;
};

bool SetClock(MeterLink& link, std::uint8_t seconds, MeterStamp stamp);
ClockReading ReadClock(MeterLink& link);
Reading<double> ReadCurrentValue(MeterLink& link, std::uint8_t index);
Reading<double> ReadParameter(MeterLink& link, std::uint8_t index);
Reading<double> ReadCounter(MeterLink& link, std::uint8_t index);
Reading<double> ReadArchiveReal(MeterLink& link, std::uint8_t item, std::uint8_t kind, MeterStamp stamp);
Reading<std::uint32_t> ReadArchiveInteger(MeterLink& link, std::uint8_t item, std::uint8_t kind, MeterStamp stamp);
Reading<std::uint32_t> ReadIntegrator(MeterLink& link, std::uint8_t item, std::uint8_t kind, MeterStamp stamp);

}  // namespace talvik
