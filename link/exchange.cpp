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

bool DeviceLost(const MeterLink& link) {
  return link.serial != nullptr && link.serial->DeviceLost(link.session.portNumber);
}

std::int16_t Receive(MeterLink& link, std::uint16_t timeoutMs, std::uint16_t count) {
  if (link.serial == nullptr) return -1;
  const std::int16_t got = link.serial->ReceiveBinary(link.session.portNumber, link.response.bytes.data(), timeoutMs,
                                                      count, &link.session.receiveReportWord);
  if (got > 0) link.bytesReceived += got;
  return got;
}

}  // namespace

void ForgetEchoLearning(LinkSession& session) { session.echo = EchoLearning{}; }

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

bool LineEchoes(const LinkSession& s) { return s.echo.lineEchoes; }

// The last exchange took a copy of its request on a line not known either
// way; a different answer to that request now shows the copy was the
// line's echo, and that exchange's value was wrong: it counts as failed.
bool ShowsLineEcho(MeterLink& link, bool& suspect, const std::uint8_t* frame) {
  EchoLearning& e = link.session.echo;
  if (!suspect) return false;
  const std::uint8_t* earlier = e.identicalRequest.data();
  if (Identical(frame, earlier) || !AnswersRequest(frame, earlier)) return false;
  if (AnswersRequest(frame, link.request.bytes.data())) return false;  // the same question again
  suspect = false;
  e.lineEchoes = true;
  ++e.echoesTaken;
  link.session.failureFlag = 1;
  ++link.counters.timeouts;
  return true;
}

// What the pre-read drained: a complete answer anywhere in it may show the
// line's echo.
void LookAtDrained(MeterLink& link, bool& suspect, std::int16_t received) {
  if (!suspect) return;
  const std::uint8_t* bytes = link.response.bytes.data();
  for (int i = 0; i + static_cast<int>(kFrameLength) <= received; ++i) {
    const std::uint8_t* frame = bytes + i;
    if (frame[0] == kFrameStart && GoodSum(frame) && ShowsLineEcho(link, suspect, frame)) return;
  }
}

// The answer carries the echo bytes of the request before and not those of
// this one: a late answer to that request, as long as that request still
// has answers out. A byte this meter was seen not to echo (its own address,
// a constant index) says nothing; a meter that answers at once never has
// answers out.
bool Stale(const LinkSession& s, int staleLeft, const std::uint8_t* frame, const std::uint8_t* request) {
  if (!s.previous.valid || staleLeft <= 0) return false;
  const std::uint8_t* before = s.previous.bytes.data();
  bool differs = false;
  for (std::size_t b = 0; b < kEchoBytes; ++b) {
    const auto which = static_cast<EchoByte>(b);
    if (s.echo.bytes[b].notEchoed || !Compared(which, request[2]) || !Compared(which, before[2])) continue;
    const std::size_t at = kEchoPositions[b];
    if (frame[at] != before[at]) return false;
    if (before[at] != request[at]) differs = true;
  }
  return differs;
}

// kHold: a copy of the request on a line not yet known either way; taken
// only when no other answer follows it within the attempt's read.
enum class Verdict { kTake, kReject, kLineEcho, kHold };

Verdict Judge(MeterLink& link, bool& suspect, int& staleLeft, bool echoPassed) {
  const std::uint8_t* frame = link.response.bytes.data();
  const std::uint8_t* request = link.request.bytes.data();
  EchoLearning& e = link.session.echo;
  if (Identical(frame, request)) {
    // Once the line is known to echo, its copy comes first; a second copy
    // in the same attempt is the meter's answer that happens to equal it.
    if (echoPassed || e.lineQuiet) return Verdict::kTake;
    return LineEchoes(link.session) ? Verdict::kLineEcho : Verdict::kHold;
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
  if (Stale(link.session, staleLeft, frame, request)) {
    --staleLeft;
    ++e.rejectedAnswers;
    ++e.staleAnswers;
    return Verdict::kReject;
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
      l.notEchoed = true;  // until it is learned after all
      continue;
    }
    if (l.streak == 0) l.firstValue = request[at];
    if (request[at] != l.firstValue) l.varied = true;
    ++l.streak;
    // The address cannot change before Start; a code or index must have,
    // or a meter that always answers one value would look the same.
    l.learned = l.streak >= kEchoLearnAnswers && (which == kEchoAddress || l.varied);
    if (l.learned) l.notEchoed = false;
  }
  e.identicalTaken = Identical(frame, request);
  if (e.identicalTaken) std::copy_n(request, kFrameLength, e.identicalRequest.begin());
}

void RememberRequest(MeterLink& link, int unanswered) {
  link.session.previous.valid = true;
  link.session.previous.unanswered = unanswered;
  std::copy_n(link.request.bytes.begin(), kFrameLength, link.session.previous.bytes.begin());
}

// The answer of this exchange; first: it came straight after the send, so
// a line that echoed would have put its copy there.
bool Taken(MeterLink& link, bool first, int attempt) {
  if (first && !Identical(link.response.bytes.data(), link.request.bytes.data())) link.session.echo.lineQuiet = true;
  Learn(link);
  RememberRequest(link, attempt);  // every frame sent but the last, whose answer may be this one
  return true;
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
  // Whether the exchange before this one took a copy of its request that
  // may have been the line's.
  bool suspect = s.echo.identicalTaken && !s.echo.lineEchoes && !s.echo.lineQuiet;
  s.echo.identicalTaken = false;
  int staleLeft = s.previous.unanswered;
  int attempt = 0;
  const std::uint16_t wanted = std::min<std::uint16_t>(s.expectedResponseLength, MeterResponse::kSize);
  if (DeviceLost(link)) {
    // The port's device is gone: no attempt can reach the meter, and
    // thousands of them in a second tell the operator nothing.
    s.failureFlag = 1;
    ++link.counters.timeouts;
    return false;
  }
  for (;;) {
    s.lastReceiveResult = Receive(link, preReadTimeoutMs, kPreReadLength);
    LookAtDrained(link, suspect, s.lastReceiveResult);
    if (link.serial != nullptr) {
      link.serial->SendBinary(s.portNumber, link.request.bytes.data(), kFrameLength);
    }
    if (link.pump != nullptr) link.pump->ProcessMessages();
    const EchoClock::time_point deadline = EchoClock::now() + std::chrono::milliseconds(kMainReadTimeoutMs);
    s.lastReceiveResult = Receive(link, kMainReadTimeoutMs, wanted);
    // A whole frame at once: what came straight after the send.
    bool first = s.lastReceiveResult >= static_cast<std::int16_t>(wanted);
    bool echoPassed = false;
    bool holding = false;  // a copy of the request, not yet known to be the line's
    for (;;) {
      s.lastSum = FrameSum(link.response.bytes.data());
      s.badResponse = s.lastSum == link.response.bytes[9] ? 0 : 1;
      if (s.badResponse != 0) break;
      const Verdict verdict = Judge(link, suspect, staleLeft, echoPassed);
      if (verdict == Verdict::kTake) return Taken(link, first, attempt);
      if (verdict == Verdict::kLineEcho) {
        echoPassed = true;
        ++s.echo.echoesSkipped;
      }
      holding = verdict == Verdict::kHold;
      first = false;
      // Read on for the rest of this attempt's time: a late answer is used
      // up here rather than taken by the next request.
      s.badResponse = 1;
      const std::uint16_t left = MsLeft(deadline);
      if (left == 0) break;
      s.lastReceiveResult = Receive(link, left, wanted);
      if (holding && s.lastReceiveResult > 0) {
        // More came after the copy: the copy was the line's echo.
        holding = false;
        s.echo.lineEchoes = true;
        echoPassed = true;
        ++s.echo.echoesSkipped;
      }
      if (s.lastReceiveResult < static_cast<std::int16_t>(wanted)) {
        s.lastSum = FrameSum(link.response.bytes.data());
        break;
      }
    }
    if (holding) {
      // Nothing followed the copy within the read: it is the meter's answer.
      std::copy_n(link.request.bytes.begin(), kFrameLength, link.response.bytes.begin());
      s.lastSum = FrameSum(link.response.bytes.data());
      s.badResponse = 0;
      return Taken(link, false, attempt);
    }
    ++link.counters.errors;
    ++link.counters.requests;
    ++attempt;
    if (attempt > attempts - 1 || DeviceLost(link)) {
      s.failureFlag = 1;
      ++link.counters.timeouts;
      RememberRequest(link, attempts);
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
