#include "exchange.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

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

void ForgetLine(LinkSession& session) {
  session.echo = EchoLearning{};
  session.line = LineState{};
  session.recent = RecentRequests{};
}

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

constexpr std::array<std::size_t, kEchoBytes> kEchoPositions{1, 2, 3};

// ReadClock's byte 3 carries the seconds, not the index it was sent.
bool Compared(EchoByte b, std::uint8_t code) { return b != kEchoIndex || code != kCmdReadClock; }

bool Identical(const std::uint8_t* a, const std::uint8_t* b) { return std::equal(a, a + kFrameLength, b); }

bool GoodSum(const std::uint8_t* frame) { return FrameSum(frame) == frame[9]; }

// Two requests that ask different things (code, index, extra byte, value).
bool AskDifferently(const std::uint8_t* a, const std::uint8_t* b) { return !std::equal(a + 2, a + 9, b + 2); }

// The answer carries the code and index of that request (the index not
// where the meter was seen to put another value there).
bool AnswersRequest(const EchoLearning& e, const std::uint8_t* frame, const std::uint8_t* request) {
  if (frame[2] != request[2]) return false;
  return !Compared(kEchoIndex, request[2]) || e.bytes[kEchoIndex].notEchoed || frame[3] == request[3];
}

// The age of the earlier request this answer belongs to: every byte the
// meter was seen to echo matches it, and it asked differently from this
// one in at least one of them. -1: none.
int EarlierRequestAnswered(const LinkSession& s, const std::uint8_t* frame, const std::uint8_t* request) {
  for (std::size_t age = 0; age < kRecentRequests; ++age) {
    const SentRequest& earlier = s.recent.At(age);
    if (!earlier.valid) break;
    const std::uint8_t* before = earlier.bytes.data();
    bool compared = false;
    bool matches = true;
    bool differs = false;
    for (std::size_t b = 0; b < kEchoBytes; ++b) {
      const auto which = static_cast<EchoByte>(b);
      if (!s.echo.bytes[b].SeenEchoing() || !Compared(which, request[2]) || !Compared(which, before[2])) continue;
      const std::size_t at = kEchoPositions[b];
      compared = true;
      if (frame[at] != before[at]) {
        matches = false;
        break;
      }
      if (before[at] != request[at]) differs = true;
    }
    if (compared && matches && differs) return static_cast<int>(age);
  }
  return -1;
}

// What one exchange tracks across its attempts.
struct ExchangeRun {
  int staleLeft = 0;            // frames of the request before whose answers may still come
  std::int64_t lastSendMs = 0;  // this request's latest frame
  std::int64_t deadlineMs = 0;  // the end of this attempt's main read
  int extensions = 0;           // times the deadline moved for an answer queued ahead
};

constexpr int kMaxExtensions = static_cast<int>(kRecentRequests);

std::int32_t WindowMs(const LinkSession& s) { return s.line.ReadWindowMs(kMainReadTimeoutMs); }

// An answer to the request before arrived now: if it came later than a read
// window after that request (and after the answer before it, which a meter
// that works off its requests in turn had to send first), the line learns
// how late its meter is. The attempt under way then waits as long.
void LearnLateness(LinkSession& s, ExchangeRun& run, std::int64_t now) {
  const std::int64_t since = std::max(s.recent.lastSendMs, s.recent.lastFrameMs);
  const auto ms = static_cast<std::int32_t>(std::min<std::int64_t>(now - since, kReadWindowCapMs));
  if (s.line.SawLateAnswer(ms, kMainReadTimeoutMs)) run.deadlineMs = std::max(run.deadlineMs, run.lastSendMs + WindowMs(s));
}

// Another request's answer was passed over while this one waits: on a line
// known to be slow, a meter that works off its requests in turn answers
// this one a whole lateness after it.
void WaitBehind(LinkSession& s, ExchangeRun& run, std::int64_t now) {
  if (s.line.latenessMs == 0 || run.extensions >= kMaxExtensions) return;
  ++run.extensions;
  run.deadlineMs = std::max(run.deadlineMs, now + WindowMs(s));
}

// kCopy: the line's copy of the request, passed over. kHold: a copy on a
// line not known either way; taken only when no frame follows it within
// the attempt's read.
enum class Verdict { kTake, kPass, kCopy, kHold };

struct ReadState {
  bool copyPassed = false;  // the line's copy came first in this attempt
  bool holding = false;
  bool frameAfterCopy = false;
};

// Copies taken for answers while the line was not known either way were
// the line's own: those exchanges' values are wrong and count as failed.
void CountCopiesTaken(MeterLink& link) {
  LineState& line = link.session.line;
  if (line.copiesTaken == 0) return;
  link.session.echo.echoesTaken += line.copiesTaken;
  link.counters.timeouts += line.copiesTaken;
  link.session.failureFlag = 1;
  line.copiesTaken = 0;
}

// Another request's answer, passed over.
Verdict PassOver(MeterLink& link, ExchangeRun& run, bool stale, bool beforeAnswered, std::int64_t now) {
  LinkSession& s = link.session;
  ++s.echo.rejectedAnswers;
  if (stale) ++s.echo.staleAnswers;
  if (beforeAnswered) LearnLateness(s, run, now);
  WaitBehind(s, run, now);
  return Verdict::kPass;
}

Verdict Judge(MeterLink& link, ExchangeRun& run, ReadState& read, std::int64_t now) {
  LinkSession& s = link.session;
  EchoLearning& e = s.echo;
  const std::uint8_t* frame = link.response.bytes.data();
  const std::uint8_t* request = link.request.bytes.data();
  const std::uint8_t* before = s.recent.Before().valid ? s.recent.Before().bytes.data() : nullptr;
  if (read.holding) {
    read.frameAfterCopy = true;
    if (!AnswersRequest(e, frame, request)) {
      // After a copy, a frame for another request is not this one's answer.
      const bool toBefore = before != nullptr && AnswersRequest(e, frame, before) && AskDifferently(before, request);
      return PassOver(link, run, toBefore, toBefore, now);
    }
    // The copy, then this request's answer in the same read: the line echoes.
    read.holding = false;
    read.copyPassed = true;
    ++e.echoesSkipped;
    if (s.line.SawCopyBeforeAnswer()) CountCopiesTaken(link);
  } else if (Identical(frame, request)) {
    // Once the line is known to echo, its copy comes first; a second copy
    // in the same attempt is the meter's answer that happens to equal it.
    if (read.copyPassed || s.line.Quiet()) return Verdict::kTake;
    if (s.line.Echoes()) return Verdict::kCopy;
    return Verdict::kHold;
  }
  for (std::size_t b = 0; b < kEchoBytes; ++b) {
    const auto which = static_cast<EchoByte>(b);
    const std::size_t at = kEchoPositions[b];
    if (e.bytes[b].learned && Compared(which, request[2]) && frame[at] != request[at])
      return PassOver(link, run, false, false, now);
  }
  const int age = EarlierRequestAnswered(s, frame, request);
  if (age >= 0) return PassOver(link, run, true, age == 0, now);
  // The same bytes as the answer the request before took, while frames of
  // it are still out: its answer once more, not this request's.
  if (before != nullptr && run.staleLeft > 0 && s.recent.answered && Identical(frame, s.recent.answer.data()) &&
      AskDifferently(before, request)) {
    --run.staleLeft;
    return PassOver(link, run, true, true, now);
  }
  return Verdict::kTake;
}

// What the pre-read drained: a whole answer to the request before, or to
// an earlier frame of this one, shows how late the meter answers.
void LookAtDrained(MeterLink& link, ExchangeRun& run, int attempt, std::int16_t received, std::int64_t now) {
  LinkSession& s = link.session;
  const std::uint8_t* bytes = link.response.bytes.data();
  const std::uint8_t* request = link.request.bytes.data();
  const std::uint8_t* before = s.recent.Before().valid ? s.recent.Before().bytes.data() : nullptr;
  for (int i = 0; i + static_cast<int>(kFrameLength) <= received; ++i) {
    const std::uint8_t* frame = bytes + i;
    if (frame[0] != kFrameStart || !GoodSum(frame) || Identical(frame, request)) continue;
    if (attempt > 0 && AnswersRequest(s.echo, frame, request)) {
      s.line.SawLateAnswer(static_cast<std::int32_t>(std::min<std::int64_t>(now - run.lastSendMs, kReadWindowCapMs)),
                           kMainReadTimeoutMs);
    } else if (before != nullptr && AnswersRequest(s.echo, frame, before) && AskDifferently(before, request)) {
      LearnLateness(s, run, now);
    }
    s.recent.lastFrameMs = now;
    i += static_cast<int>(kFrameLength) - 1;
  }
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
}

// This exchange's frames become the request before of the next one.
void RememberRequest(MeterLink& link, const ExchangeRun& run, int unanswered, bool answered) {
  RecentRequests& r = link.session.recent;
  r.Push(link.request.bytes.data());
  r.unanswered = unanswered;
  r.lastSendMs = run.lastSendMs;
  r.answered = answered;
  if (answered) std::copy_n(link.response.bytes.begin(), kFrameLength, r.answer.begin());
}

// The answer of this exchange; first: it came straight after the send, so
// a line that echoed would have put its copy there.
// `arrivedMs`: when it came.
bool Taken(MeterLink& link, const ExchangeRun& run, bool first, int attempt, std::int64_t arrivedMs) {
  if (first && !Identical(link.response.bytes.data(), link.request.bytes.data())) link.session.line.SawAnswerFirst();
  Learn(link);
  link.session.recent.lastFrameMs = arrivedMs;
  RememberRequest(link, run, attempt, true);  // every frame sent but the last, whose answer may be this one
  return true;
}

std::uint16_t MsLeft(std::int64_t deadlineMs) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(deadlineMs - NowMs(), 0, kReadWindowCapMs));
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
  ExchangeRun run;
  run.staleLeft = s.recent.Before().valid ? s.recent.unanswered : 0;
  int attempt = 0;
  const std::uint16_t wanted = std::min<std::uint16_t>(s.expectedResponseLength, MeterResponse::kSize);
  if (DeviceLost(link) || s.line.givenUp) {
    // The port's device is gone, or the line was given up as silent: no
    // attempt can reach the meter, and thousands of them in a second tell
    // the operator nothing.
    s.failureFlag = 1;
    ++link.counters.timeouts;
    return false;
  }
  for (;;) {
    s.lastReceiveResult = Receive(link, preReadTimeoutMs, kPreReadLength);
    LookAtDrained(link, run, attempt, s.lastReceiveResult, NowMs());
    if (link.serial != nullptr) {
      link.serial->SendBinary(s.portNumber, link.request.bytes.data(), kFrameLength);
    }
    run.lastSendMs = NowMs();
    run.extensions = 0;
    if (link.pump != nullptr) link.pump->ProcessMessages();
    run.deadlineMs = run.lastSendMs + WindowMs(s);
    s.lastReceiveResult = Receive(link, MsLeft(run.deadlineMs), wanted);
    // A whole frame at once: what came straight after the send.
    bool first = s.lastReceiveResult >= static_cast<std::int16_t>(wanted);
    ReadState read;
    for (;;) {
      s.lastSum = FrameSum(link.response.bytes.data());
      s.badResponse = s.lastSum == link.response.bytes[9] ? 0 : 1;
      if (s.badResponse != 0) {
        if (read.holding && s.lastReceiveResult >= static_cast<std::int16_t>(wanted)) read.frameAfterCopy = true;
        break;
      }
      const std::int64_t now = NowMs();
      const Verdict verdict = Judge(link, run, read, now);
      if (verdict == Verdict::kTake) return Taken(link, run, first, attempt, now);
      s.recent.lastFrameMs = now;
      if (verdict == Verdict::kCopy) {
        read.copyPassed = true;
        ++s.echo.echoesSkipped;
      }
      if (verdict == Verdict::kHold) read.holding = true;
      first = false;
      // Read on for the rest of this attempt's time: a late answer is used
      // up here rather than taken by the next request.
      s.badResponse = 1;
      const std::uint16_t left = MsLeft(run.deadlineMs);
      if (left == 0) break;
      s.lastReceiveResult = Receive(link, left, wanted);
      if (s.lastReceiveResult < static_cast<std::int16_t>(wanted)) {
        s.lastSum = FrameSum(link.response.bytes.data());
        break;
      }
    }
    if (read.holding && !read.frameAfterCopy) {
      // Nothing but stray bytes followed the copy within the read: it is
      // the meter's answer (a zero reading that equals its request).
      std::copy_n(link.request.bytes.begin(), kFrameLength, link.response.bytes.begin());
      s.lastSum = FrameSum(link.response.bytes.data());
      s.badResponse = 0;
      if (!s.line.Quiet()) ++s.line.copiesTaken;
      return Taken(link, run, false, attempt, run.lastSendMs);  // a copy comes as the request goes out
    }
    ++link.counters.errors;
    ++link.counters.requests;
    ++attempt;
    if (attempt > attempts - 1 || DeviceLost(link)) {
      s.failureFlag = 1;
      ++link.counters.timeouts;
      RememberRequest(link, run, attempts, false);
      return false;
    }
  }
}

}  // namespace

bool RunExchange(MeterLink& link, std::uint8_t code, std::uint8_t index, std::uint8_t extra,
                 std::uint32_t value, std::uint16_t preReadTimeoutMs, int attempts) {
  const std::int64_t receivedBefore = link.bytesReceived;
  const bool ok = RunAttempts(link, code, index, extra, value, preReadTimeoutMs, attempts);
  LineState& line = link.session.line;
  if (link.watch != nullptr && line.latenessMs > 0 && !line.slownessTold) {
    line.slownessTold = true;
    link.watch->LineSlow(line.latenessMs);
  }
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
