#include "exchange.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace talvik {

namespace {

// An answer that never arrives fails the check: nine bytes of 1 plus the
// byte 10 give 10, while byte 9 holds 1.
constexpr std::size_t kFillLength = 12;
constexpr std::uint8_t kFillByte = 0x01;

std::int16_t Receive(MeterLink& link, std::uint16_t timeoutMs, std::uint16_t count) {
  if (link.serial == nullptr) return -1;
  const std::int16_t got = link.serial->ReceiveBinary(link.session.portNumber, link.response.bytes.data(), timeoutMs,
                                                      count, &link.session.receiveReportWord);
  if (got > 0) link.bytesReceived += got;
  return got;
}

}  // namespace

void ForgetMeterEcho(LinkSession& session) {
  EchoLearning& e = session.echo;
  const bool lineEchoes = e.lineEchoes;
  const std::uint8_t port = e.lineEchoPort;
  e = EchoLearning{};
  e.lineEchoes = lineEchoes;
  e.lineEchoPort = port;
}

namespace {

using EchoClock = std::chrono::steady_clock;

constexpr std::array<std::size_t, kEchoBytes> kEchoPositions{1, 2, 3};

// ReadClock's byte 3 carries the seconds, not the index it was sent.
bool Compared(EchoByte b, std::uint8_t code) { return b != kEchoIndex || code != kCmdReadClock; }

bool Identical(const std::uint8_t* a, const std::uint8_t* b) { return std::equal(a, a + kFrameLength, b); }

bool GoodSum(const std::uint8_t* frame) { return FrameSum(frame) == frame[9]; }

// The answer carries the code and index of that request.
bool AnswersRequest(const std::uint8_t* frame, const std::uint8_t* request) {
  return frame[2] == request[2] && (!Compared(kEchoIndex, request[2]) || frame[3] == request[3]);
}

bool LineEchoes(const LinkSession& s) { return s.echo.lineEchoes && s.echo.lineEchoPort == s.portNumber; }

// The last exchange took a copy of its request; a different answer to that
// request now shows the copy was the line's echo, and that exchange's
// value was wrong: it counts as failed.
bool ShowsLineEcho(MeterLink& link, bool suspect, const std::uint8_t* frame) {
  EchoLearning& e = link.session.echo;
  if (!suspect || LineEchoes(link.session)) return false;
  const std::uint8_t* earlier = e.identicalRequest.data();
  if (Identical(frame, earlier) || !AnswersRequest(frame, earlier)) return false;
  if (AnswersRequest(frame, link.request.bytes.data())) return false;  // the same question again
  e.lineEchoes = true;
  e.lineEchoPort = link.session.portNumber;
  ++e.echoesTaken;
  link.session.failureFlag = 1;
  ++link.counters.timeouts;
  return true;
}

// What the pre-read drained: a complete answer anywhere in it may show the
// line's echo.
void LookAtDrained(MeterLink& link, bool suspect, std::int16_t received) {
  if (!suspect) return;
  const std::uint8_t* bytes = link.response.bytes.data();
  for (int i = 0; i + static_cast<int>(kFrameLength) <= received; ++i) {
    const std::uint8_t* frame = bytes + i;
    if (frame[0] == kFrameStart && GoodSum(frame) && ShowsLineEcho(link, suspect, frame)) return;
  }
}

enum class Verdict { kTake, kReject, kLineEcho };

Verdict Judge(MeterLink& link, bool suspect, bool echoPassed) {
  const std::uint8_t* frame = link.response.bytes.data();
  const std::uint8_t* request = link.request.bytes.data();
  EchoLearning& e = link.session.echo;
  if (Identical(frame, request)) {
    // Once the line is known to echo, its copy comes first; a second copy
    // in the same attempt is the meter's answer that happens to equal it.
    if (LineEchoes(link.session) && !echoPassed) return Verdict::kLineEcho;
    return Verdict::kTake;
  }
  if (ShowsLineEcho(link, suspect, frame)) {
    ++e.rejectedAnswers;
    return Verdict::kReject;
  }
  for (std::size_t b = 0; b < kEchoBytes; ++b) {
    const auto which = static_cast<EchoByte>(b);
    const std::size_t at = kEchoPositions[b];
    if (e.bytes[b].learned && Compared(which, request[2]) && frame[at] != request[at]) {
      ++e.rejectedAnswers;
      return Verdict::kReject;
    }
  }
  return Verdict::kTake;
}

// A taken answer teaches which request bytes this meter echoes.
void Learn(MeterLink& link) {
  const std::uint8_t* frame = link.response.bytes.data();
  const std::uint8_t* request = link.request.bytes.data();
  EchoLearning& e = link.session.echo;
  for (std::size_t b = 0; b < kEchoBytes; ++b) {
    const auto which = static_cast<EchoByte>(b);
    EchoByteLearning& l = e.bytes[b];
    const std::size_t at = kEchoPositions[b];
    if (l.learned || !Compared(which, request[2])) continue;
    if (frame[at] != request[at]) {
      l = EchoByteLearning{};
      continue;
    }
    if (l.streak == 0) l.firstValue = request[at];
    if (request[at] != l.firstValue) l.varied = true;
    ++l.streak;
    // The address cannot change before Start; a code or index must have,
    // or a meter that always answers one value would look the same.
    l.learned = l.streak >= kEchoLearnAnswers && (which == kEchoAddress || l.varied);
  }
  e.identicalTaken = Identical(frame, request);
  if (e.identicalTaken) std::copy_n(request, kFrameLength, e.identicalRequest.begin());
}

std::uint16_t MsLeft(EchoClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - EchoClock::now()).count();
  return static_cast<std::uint16_t>(std::clamp<long long>(left, 0, kMainReadTimeoutMs));
}

}  // namespace

std::string EchoedBytesText(const EchoLearning& echo) {
  std::string text;
  for (std::size_t b = 0; b < kEchoBytes; ++b) {
    if (!echo.bytes[b].learned) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(kEchoPositions[b]);
  }
  return text.empty() ? "-" : text;
}

namespace {

bool RunAttempts(MeterLink& link, std::uint8_t code, std::uint8_t index, std::uint8_t extra, std::uint32_t value,
                 std::uint16_t preReadTimeoutMs, int attempts) {
  LinkSession& s = link.session;
  std::fill_n(link.response.bytes.begin(), kFillLength, kFillByte);
  BuildRequest(link.request, s.deviceAddress, code, index, extra, value);
  ++link.counters.requests;
  // Whether the exchange before this one took a copy of its request.
  const bool suspect = s.echo.identicalTaken;
  s.echo.identicalTaken = false;
  int attempt = 0;
  const std::uint16_t wanted = std::min<std::uint16_t>(s.expectedResponseLength, MeterResponse::kSize);
  for (;;) {
    s.lastReceiveResult = Receive(link, preReadTimeoutMs, kPreReadLength);
    LookAtDrained(link, suspect, s.lastReceiveResult);
    if (link.serial != nullptr) {
      link.serial->SendBinary(s.portNumber, link.request.bytes.data(), kFrameLength);
    }
    if (link.pump != nullptr) link.pump->ProcessMessages();
    const EchoClock::time_point deadline = EchoClock::now() + std::chrono::milliseconds(kMainReadTimeoutMs);
    s.lastReceiveResult = Receive(link, kMainReadTimeoutMs, wanted);
    bool echoPassed = false;
    for (;;) {
      s.lastSum = FrameSum(link.response.bytes.data());
      s.badResponse = s.lastSum == link.response.bytes[9] ? 0 : 1;
      if (s.badResponse != 0) break;
      const Verdict verdict = Judge(link, suspect, echoPassed);
      if (verdict == Verdict::kTake) {
        Learn(link);
        return true;
      }
      if (verdict == Verdict::kLineEcho) {
        echoPassed = true;
        ++s.echo.echoesSkipped;
      }
      // Read on for the rest of this attempt's time: a late answer is used
      // up here rather than taken by the next request.
      s.badResponse = 1;
      const std::uint16_t left = MsLeft(deadline);
      if (left == 0) break;
      s.lastReceiveResult = Receive(link, left, wanted);
      if (s.lastReceiveResult < static_cast<std::int16_t>(wanted)) {
        s.lastSum = FrameSum(link.response.bytes.data());
        break;
      }
    }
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

}  // namespace

bool RunExchange(MeterLink& link, std::uint8_t code, std::uint8_t index, std::uint8_t extra,
                 std::uint32_t value, std::uint16_t preReadTimeoutMs, int attempts) {
  const std::int64_t receivedBefore = link.bytesReceived;
  const bool ok = RunAttempts(link, code, index, extra, value, preReadTimeoutMs, attempts);
  if (link.watch != nullptr) link.watch->ExchangeEnded(ok, link.bytesReceived != receivedBefore);
  return ok;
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
