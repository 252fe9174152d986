/*
 * Runs the simulated line in a single loop: each pass of Run handles timers, writes the bytes
 * whose time has come and sleeps until the next deadline or input. Input goes to the modem if
 * there is one, otherwise to the frame scanner, and Respond deals with each request found. Answers
 * are not written there but kept in queue_, ordered by due time, for Flush to send. Start must
 * come before Run, and the model's initial clock must be set before Start reads it.
 */
#include "simulator.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace metersim {

namespace {

// Monotonic, so a change of the system's date cannot move deadlines; only differences between
// readings mean anything.
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr std::int64_t kSecondAnswerMs = 50;
// With --exit-after, the line stays this long after its last answer, read
// no more: the far end reads that answer (a pseudo-terminal closed at once
// may drop what its reader has not yet taken), then the adapter is gone.
constexpr std::int64_t kGoneAfterAnswerMs = 300;

}  // namespace

void Simulator::OpenTranscript() {
  if (o_.transcript.empty()) return;
  transcript_.open(o_.transcript, std::ios::out | std::ios::trunc);
  if (!transcript_) Fail("не удается записать протокол обмена «" + o_.transcript + "»");
}

void Simulator::Start() {
  const std::int64_t now = NowMs();
  if (model_.hasInitialClock) clock_.Set(model_.initialClockStamp, model_.initialClockSeconds, now);
  else clock_.SetFromLocalTime(now);
  if (o_.modem) {
    metersim::SimModem::Hooks hooks;
    // Modem replies are queued with viaCall false, so they go out in command mode too. The hooks
    // hold this, so the object must not move after Start.
    hooks.toLine = [this](const std::string& s) { Queue(NowMs(), s, "", false); };
    hooks.log = [this](const std::string& s) { Log(s); };
    hooks.toMeter = [this](const std::uint8_t* p, std::size_t n, std::int64_t t) { FeedMeter(p, n, t); };
    modem_.emplace(o_.modemOptions, std::move(hooks));
  }
}

int Simulator::Run(const sigset_t& waitMask, const volatile sig_atomic_t& stop) {
  std::uint8_t buf[512];
  std::int64_t inputPausedUntil = 0;
  std::int64_t goneAt = -1;
  while (!stop) {
    const std::int64_t now = NowMs();
    // Comes before Flush, so that a modem deadline reached now is handled before Flush asks
    // whether the call is still up.
    Timers(now);
    const bool blocked = Flush(now);
    // The line goes away once its last answer is out: an adapter pulled.
    if (goneAt < 0 && o_.exitAfterRequests > 0 && requests_ >= o_.exitAfterRequests && queue_.empty()) {
      goneAt = now + kGoneAfterAnswerMs;
      inputPausedUntil = goneAt;  // what comes after is never read
    }
    if (goneAt >= 0 && now >= goneAt) break;
    std::int64_t next = now + 1000;
    // A blocked front entry is already due and would make the wait 0; POLLOUT wakes the loop
    // instead, with 50 ms as the longest wait.
    if (!queue_.empty() && !blocked) next = std::min(next, queue_.front().due);
    if (modem_) if (auto d = modem_->NextDeadline()) next = std::min(next, *d);
    if (auto d = scanner_.StaleDeadline()) next = std::min(next, *d);
    if (inputPausedUntil > now) next = std::min(next, inputPausedUntil);
    pollfd p{fd_, 0, 0};
    if (inputPausedUntil <= now) p.events |= POLLIN;
    if (blocked) p.events |= POLLOUT;
    std::int64_t wait = std::max<std::int64_t>(0, next - now);
    if (blocked) wait = std::min<std::int64_t>(wait, 50);
    timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
    const int r = ppoll(&p, 1, &ts, &waitMask);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("ожидание линии (poll): ") + std::strerror(errno));
    }
    if (r == 0) continue;
    if (p.revents & POLLIN) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) OnInput(buf, static_cast<std::size_t>(n), NowMs());
      else if (n < 0 && errno != EAGAIN && errno != EINTR) inputPausedUntil = NowMs() + 50;
    } else if (p.revents & (POLLHUP | POLLERR)) {
      // Nobody on the other end: look again shortly rather than spin.
      inputPausedUntil = NowMs() + 50;
    }
  }
  return 0;
}

void Simulator::Log(const std::string& line) {
  if (!transcript_.is_open()) return;
  transcript_ << line << '\n';
  transcript_.flush();
}

void Simulator::Queue(std::int64_t due, std::string bytes, std::string logLine, bool viaCall) {
  Pending p{due, std::move(bytes), std::move(logLine), viaCall};
  // Equal due times keep the order of queuing: with 100, 150, 150 waiting, a new 150 goes last and
  // a 120 second. An echo relies on this to stay ahead of an answer due in the same millisecond.
  auto at = std::upper_bound(queue_.begin(), queue_.end(), due,
                             [](std::int64_t d, const Pending& q) { return d < q.due; });
  queue_.insert(at, std::move(p));
}

bool Simulator::Flush(std::int64_t now) {
  while (!queue_.empty() && queue_.front().due <= now) {
    Pending& p = queue_.front();
    // Checked when the bytes go out, not when they are queued: an answer made during a call but
    // due after its end is lost.
    if (p.viaCall && modem_ && !modem_->InDataMode()) {
      if (!p.logLine.empty()) Log("! lost, no call: " + p.logLine);
      queue_.erase(queue_.begin());
      continue;
    }
    if (!p.logLine.empty()) {
      Log(p.logLine);
      // Cleared so that a later try at the remaining bytes does not log the entry again.
      p.logLine.clear();
    }
    const ssize_t n = write(fd_, p.bytes.data(), p.bytes.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return true;
      queue_.erase(queue_.begin());  // the line is gone; the bytes with it
      continue;
    }
    p.bytes.erase(0, static_cast<std::size_t>(n));
    if (!p.bytes.empty()) return true;
    queue_.erase(queue_.begin());
  }
  return false;
}

void Simulator::Timers(std::int64_t now) {
  if (modem_) modem_->OnTime(now);
  std::vector<std::uint8_t> skipped;
  scanner_.DropStale(now, skipped);
  LogSkipped(skipped);
}

void Simulator::LogSkipped(std::vector<std::uint8_t>& skipped) {
  if (!skipped.empty()) Log("? " + metersim::HexBytes(skipped.data(), skipped.size()));
  skipped.clear();
}

void Simulator::OnInput(const std::uint8_t* p, std::size_t n, std::int64_t now) {
  if (o_.faults.echo) {
    const std::string bytes(reinterpret_cast<const char*>(p), n);
    Queue(now, bytes, "= " + metersim::HexBytes(p, n), false);
  }
  if (modem_) modem_->Feed(p, n, now);
  else FeedMeter(p, n, now);
}

void Simulator::FeedMeter(const std::uint8_t* p, std::size_t n, std::int64_t now) {
  scanner_.Feed(p, n, now);
  std::vector<std::uint8_t> skipped;
  while (auto frame = scanner_.Take(skipped)) {
    LogSkipped(skipped);
    Log("> " + metersim::HexBytes(frame->data(), frame->size()));
    Respond(*frame, now);
    // Counted whether or not an answer was sent, so the request limit is reached on a silent meter
    // too.
    ++requests_;
  }
  LogSkipped(skipped);
}

std::int64_t Simulator::Between(std::int64_t lo, std::int64_t hi) {
  // Both ends can come up: Between(2, 3) takes the draw modulo 2 and adds 0 or 1 to 2. hi must not
  // be below lo; one less makes the divisor 0.
  return lo + static_cast<std::int64_t>(rng_() % static_cast<std::uint32_t>(hi - lo + 1));
}

void Simulator::Respond(const Frame& request, std::int64_t now) {
  const Faults& f = o_.faults;
  // The meter handles the request before any fault is considered, so a dropped or silenced answer
  // still means that the request arrived.
  std::optional<Frame> answer = meter_.Answer(request, now);
  if (!answer) {
    Log("! no answer");
    return;
  }
  if (f.silent || (o_.silentAfterAnswers > 0 && answers_ >= o_.silentAfterAnswers)) {
    Log("! silent");
    return;
  }
  if (f.drop > 0 && Uniform() < f.drop) {
    Log("! dropped");
    return;
  }
  Frame a = *answer;
  std::string notes;
  if (f.foreignAddress) {
    a[1] = static_cast<std::uint8_t>(meter_.Address() + 1);
    // The sum is made anew so that only the address is wrong. Garbling has to come after this, or
    // it would be undone.
    a[9] = metersim::FrameSum(a.data());
    notes += " foreign-address";
  }
  if (f.garble > 0 && Uniform() < f.garble) {
    a[9] = static_cast<std::uint8_t>(a[9] + 1);
    notes += " garbled";
  }
  std::int64_t due = now + o_.answerDelayMs;
  // With 500 ms per request and no answer delay, requests at 1000 and 1100 are due at 1500 and
  // 2000: the second counts from busyUntil_, not from its arrival. Lateness is added afterwards,
  // so it does not hold up the next request.
  if (o_.queueDelayMs > 0) {
    // Taken up once the one before is answered; the answer's values are
    // those of when it arrived.
    due = std::max(due, busyUntil_) + o_.queueDelayMs;
    busyUntil_ = due;
  }
  // Silenced and dropped answers do not get here and so do not count towards silentAfterAnswers;
  // garbled ones do.
  ++answers_;
  // Drawn only when asked for with a probability, so the other faults'
  // patterns stay those of the same seed without it.
  if (f.late >= 1 || (f.late > 0 && Uniform() < f.late)) {
    due += o_.lateMs;
    notes += " late";
  }
  // Drawn before the split and noise draws although used after them; moving it would change the
  // pattern a seed gives.
  const bool twice = f.twice > 0 && Uniform() < f.twice;
  const std::string bytes(reinterpret_cast<const char*>(a.data()), a.size());
  std::string logLine = "< " + metersim::HexBytes(a.data(), a.size());
  const bool viaCall = modem_.has_value();
  std::int64_t end = due;
  if (f.split) {
    const int pieces = static_cast<int>(Between(2, 3));
    std::vector<std::size_t> cuts;
    // Repeated cuts are drawn again, so no two pieces share a boundary. For an 11-byte answer,
    // cuts 7 and 3 are sorted and give pieces of 3, 4 and 4 bytes.
    while (static_cast<int>(cuts.size()) < pieces - 1) {
      const std::size_t c = static_cast<std::size_t>(Between(1, 10));
      if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(bytes.size());
    logLine += (notes + " split " + std::to_string(pieces));
    std::size_t from = 0;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      if (k > 0) end += Between(10, 90);
      Queue(end, bytes.substr(from, cuts[k] - from), k == 0 ? logLine : "", viaCall);
      from = cuts[k];
    }
  } else {
    Queue(due, bytes, logLine + notes, viaCall);
  }
  if (twice) {
    end += kSecondAnswerMs;
    Queue(end, bytes, "< " + metersim::HexBytes(a.data(), a.size()) + " double", viaCall);
  }
  if (f.noise) {
    const std::int64_t at = end + Between(20, 60);
    const int count = static_cast<int>(Between(1, 8));
    std::string noise;
    for (int k = 0; k < count; ++k) noise += static_cast<char>(rng_() & 0xFF);
    Queue(at, noise, "~ " + metersim::HexBytes(reinterpret_cast<const std::uint8_t*>(noise.data()), noise.size()),
          viaCall);
  }
}

}  // namespace metersim
