#include "exchange.h"

#include <algorithm>

namespace talvik {

namespace {

// An answer that never arrives fails the check: nine bytes of 1 plus the
// byte 10 give 10, while byte 9 holds 1.
constexpr std::size_t kFillLength = 12;
constexpr std::uint8_t kFillByte = 0x01;

std::int16_t Receive(MeterLink& link, std::uint16_t timeoutMs, std::uint16_t count) {
  if (link.serial == nullptr) return -1;
  return link.serial->ReceiveBinary(link.session.portNumber, link.response.bytes.data(), timeoutMs,
                                    count, &link.session.receiveReportWord);
}

}  // namespace

bool RunExchange(MeterLink& link, std::uint8_t code, std::uint8_t index, std::uint8_t extra,
                 std::uint32_t value, std::uint16_t preReadTimeoutMs, int attempts) {
  LinkSession& s = link.session;
  std::fill_n(link.response.bytes.begin(), kFillLength, kFillByte);
  BuildRequest(link.request, s.deviceAddress, code, index, extra, value);
  ++link.counters.requests;
  int attempt = 0;
  const std::uint16_t wanted = std::min<std::uint16_t>(s.expectedResponseLength, MeterResponse::kSize);
  for (;;) {
    s.lastReceiveResult = Receive(link, preReadTimeoutMs, kPreReadLength);
    if (link.serial != nullptr) {
      link.serial->SendBinary(s.portNumber, link.request.bytes.data(), kFrameLength);
    }
    if (link.pump != nullptr) link.pump->ProcessMessages();
    s.lastReceiveResult = Receive(link, kMainReadTimeoutMs, wanted);
    s.lastSum = FrameSum(link.response.bytes.data());
    s.badResponse = s.lastSum == link.response.bytes[9] ? 0 : 1;
    if (s.badResponse == 0) return true;
    ++link.counters.errors;
    ++link.counters.requests;
    ++attempt;
    if (attempt > attempts - 1) {
      s.failureFlag = 1;
      ++link.counters.timeouts;
      return false;
    }
  }
}

bool SetClock(MeterLink& link, std::uint8_t seconds, MeterStamp stamp) {
  return RunExchange(link, kCmdSetClock, seconds, 0, stamp, kShortPreReadMs, kUsualAttempts);
}

ClockReading ReadClock(MeterLink& link) {
  const bool ok = RunExchange(link, kCmdReadClock, 0, 0, 0, kShortPreReadMs, kClockReadAttempts);
  return ClockReading{ResponseWord(link.response), link.response.bytes[3], ok};
}

Reading<double> ReadCurrentValue(MeterLink& link, std::uint8_t index) {
  const bool ok = RunExchange(link, kCmdReadCurrentValue, index, 0, 0, kShortPreReadMs, kUsualAttempts);
  return {ResponseReal(link.response), ok};
}

Reading<double> ReadParameter(MeterLink& link, std::uint8_t index) {
  const bool ok = RunExchange(link, kCmdReadParameter, index, 0, 0, kParameterPreReadMs, kUsualAttempts);
  const double v = ResponseReal(link.response);
  // Only a greater value is cut; NaN compares false and is kept.
  return {v > kParameterLimit ? 0.0 : v, ok};
}

Reading<double> ReadCounter(MeterLink& link, std::uint8_t index) {
  const bool ok = RunExchange(link, kCmdReadCounter, index, 0, 0, kShortPreReadMs, kUsualAttempts);
  return {static_cast<double>(ResponseWord(link.response)), ok};
}

Reading<double> ReadArchiveReal(MeterLink& link, std::uint8_t item, std::uint8_t kind, MeterStamp stamp) {
  const bool ok = RunExchange(link, kCmdReadArchiveReal, item, kind, stamp, kShortPreReadMs, kUsualAttempts);
  return {ResponseReal(link.response), ok};
}

Reading<std::uint32_t> ReadArchiveInteger(MeterLink& link, std::uint8_t item, std::uint8_t kind, MeterStamp stamp) {
  const bool ok = RunExchange(link, kCmdReadArchiveInteger, item, kind, stamp, kShortPreReadMs, kUsualAttempts);
  return {ResponseWord(link.response), ok};
}

Reading<std::uint32_t> ReadIntegrator(MeterLink& link, std::uint8_t item, std::uint8_t kind, MeterStamp stamp) {
  const bool ok = RunExchange(link, kCmdReadArchiveInteger, item, kind, stamp, kShortPreReadMs, kIntegratorAttempts);
  return {ResponseWord(link.response), ok};
}

}  // namespace talvik
