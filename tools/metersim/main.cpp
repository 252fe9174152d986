// metersim: a simulated heat meter on a pseudo-terminal (or a given device),
// optionally behind a simulated GSM modem. See README.md for the options.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim_meter.h"
#include "sim_model.h"
#include "sim_modem.h"

namespace {

using metersim::Frame;

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr std::int64_t kSecondAnswerMs = 50;

struct Faults {
  bool silent = false;
  double drop = 0;
  double garble = 0;
  double late = 0;  // 1 (plain "late"): every answer, with no draw
  double twice = 0;  // the answer sent again 50 ms later
  bool echo = false; // the line sends every byte back as it arrives (RS-485)
  bool split = false;
  bool noise = false;
  bool foreignAddress = false;
};

struct Options {
  std::string device;
  std::string link;
  std::vector<std::string> configFiles;
  std::vector<std::string> sets;
  std::string transcript;
  int address = 1;
  bool strictAddress = false;
  Faults faults;
  std::uint32_t seed = 1;
  bool modem = false;
  metersim::ModemOptions modemOptions;
  std::int64_t lateMs = 3200;
  std::int64_t answerDelayMs = 0;  // a real meter's time to answer
  long long exitAfterRequests = 0;  // the line goes away after this many requests (0: never)
};

#ifndef METERSIM_VERSION
#define METERSIM_VERSION "0"
#endif
const char kVersion[] = METERSIM_VERSION;

const char kUsage[] =
    "usage: metersim [--device PATH] [--link PATH] [--config FILE] [--set LINE]...\n"
    "                [--transcript FILE] [--address N] [--strict-address]\n"
    "                [--fault silent|drop=P|garble=P|late[=P]|double=P|echo|split|noise|foreign-address]...\n"
    "                [--seed N] [--late-ms N] [--answer-delay-ms N] [--exit-after N]\n"
    "                [--modem] [--connect-delay-ms N] [--guard-ms N] [--no-carrier]\n"
    "                [--hangup-after-ms N] [--no-carrier-number NUMBER]...\n"
    "       metersim --help | --version\n";

[[noreturn]] void Fail(const std::string& why) {
  std::cerr << "metersim: " << why << "\n";
  std::exit(2);
}

long long NumberArg(const std::string& option, const std::string& text, long long lo, long long hi) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end || errno || v < lo || v > hi) Fail(option + ": bad number \"" + text + "\"");
  return v;
}

double Probability(const std::string& kind, const std::string& text) {
  if (text.empty()) return 0.5;
  char* end = nullptr;
  const double p = std::strtod(text.c_str(), &end);
  if (*end || !(p >= 0 && p <= 1)) Fail("--fault " + kind + ": P must be 0..1");
  return p;
}

void AddFault(Faults& f, const std::string& faultText) {
  const std::size_t eq = faultText.find('=');
  const std::string kind = faultText.substr(0, eq);
  const std::string arg = eq == std::string::npos ? "" : faultText.substr(eq + 1);
  if (kind == "silent") f.silent = true;
  else if (kind == "drop") f.drop = Probability(kind, arg);
  else if (kind == "garble") f.garble = Probability(kind, arg);
  else if (kind == "late") f.late = arg.empty() ? 1.0 : Probability(kind, arg);
  else if (kind == "double") f.twice = Probability(kind, arg);
  else if (kind == "echo") f.echo = true;
  else if (kind == "split") f.split = true;
  else if (kind == "noise") f.noise = true;
  else if (kind == "foreign-address") f.foreignAddress = true;
  else Fail("unknown fault \"" + faultText + "\"");
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--device") o.device = value();
    else if (a == "--link") o.link = value();
    else if (a == "--config") o.configFiles.push_back(value());
    else if (a == "--set") o.sets.push_back(value());
    else if (a == "--transcript") o.transcript = value();
    else if (a == "--address") o.address = static_cast<int>(NumberArg(a, value(), 0, 255));
    else if (a == "--strict-address") o.strictAddress = true;
    else if (a == "--fault") AddFault(o.faults, value());
    else if (a == "--seed") o.seed = static_cast<std::uint32_t>(NumberArg(a, value(), 0, 0xFFFFFFFFLL));
    else if (a == "--late-ms") o.lateMs = NumberArg(a, value(), 0, 600000);
    else if (a == "--answer-delay-ms") o.answerDelayMs = NumberArg(a, value(), 0, 600000);
    else if (a == "--exit-after") o.exitAfterRequests = NumberArg(a, value(), 1, 1000000000);
    else if (a == "--modem") o.modem = true;
    else if (a == "--connect-delay-ms") o.modemOptions.connectDelayMs = NumberArg(a, value(), 0, 600000);
    else if (a == "--guard-ms") o.modemOptions.guardMs = NumberArg(a, value(), 0, 60000);
    else if (a == "--no-carrier") o.modemOptions.noCarrier = true;
    else if (a == "--no-carrier-number") o.modemOptions.noCarrierNumbers.push_back(value());
    else if (a == "--hangup-after-ms") o.modemOptions.hangupAfterMs = NumberArg(a, value(), 0, 86400000);
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (a == "--version") {
      std::cout << "metersim " << kVersion << "\n";
      std::exit(0);
    } else Fail("unknown option \"" + a + "\"\n" + kUsage);
  }
  return o;
}

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;  // not a terminal (a FIFO, a file): nothing to set
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// Bytes waiting to go to the line at a given time.
struct Pending {
  std::int64_t due = 0;
  std::string bytes;
  std::string logLine;  // written when the first byte goes out
  bool viaCall = false; // meter output behind the modem: lost unless in data mode
};

class Simulator {
 public:
  Simulator(Options options, int fd) : o_(std::move(options)), fd_(fd), rng_(o_.seed),
        meter_(model_, clock_, static_cast<std::uint8_t>(o_.address), o_.strictAddress) {}

  metersim::MeterModel& Model() { return model_; }

  void OpenTranscript() {
    if (o_.transcript.empty()) return;
    transcript_.open(o_.transcript, std::ios::out | std::ios::trunc);
    if (!transcript_) Fail("cannot write transcript \"" + o_.transcript + "\"");
  }

  void Start() {
    const std::int64_t now = NowMs();
    if (model_.hasInitialClock) clock_.Set(model_.initialClockStamp, model_.initialClockSeconds, now);
    else clock_.SetFromLocalTime(now);
    if (o_.modem) {
      metersim::SimModem::Hooks hooks;
      hooks.toLine = [this](const std::string& s) { Queue(NowMs(), s, "", false); };
      hooks.log = [this](const std::string& s) { Log(s); };
      hooks.toMeter = [this](const std::uint8_t* p, std::size_t n, std::int64_t t) { FeedMeter(p, n, t); };
      modem_.emplace(o_.modemOptions, std::move(hooks));
    }
  }

  int Run(const sigset_t& waitMask) {
    std::uint8_t buf[512];
    std::int64_t inputPausedUntil = 0;
    while (!gStop) {
      const std::int64_t now = NowMs();
      Timers(now);
      const bool blocked = Flush(now);
      // The line goes away once its last answer is out: an adapter pulled.
      if (o_.exitAfterRequests > 0 && requests_ >= o_.exitAfterRequests && queue_.empty()) break;
      std::int64_t next = now + 1000;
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
        Fail(std::string("poll: ") + std::strerror(errno));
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

 private:
  void Log(const std::string& line) {
    if (!transcript_.is_open()) return;
    transcript_ << line << '\n';
    transcript_.flush();
  }

  void Queue(std::int64_t due, std::string bytes, std::string logLine, bool viaCall) {
    Pending p{due, std::move(bytes), std::move(logLine), viaCall};
    auto at = std::upper_bound(queue_.begin(), queue_.end(), due,
                               [](std::int64_t d, const Pending& q) { return d < q.due; });
    queue_.insert(at, std::move(p));
  }

  // Writes what is due; true when the line would not take more.
  bool Flush(std::int64_t now) {
    while (!queue_.empty() && queue_.front().due <= now) {
      Pending& p = queue_.front();
      if (p.viaCall && modem_ && !modem_->InDataMode()) {
        if (!p.logLine.empty()) Log("! lost, no call: " + p.logLine);
        queue_.erase(queue_.begin());
        continue;
      }
      if (!p.logLine.empty()) {
        Log(p.logLine);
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

  void Timers(std::int64_t now) {
    if (modem_) modem_->OnTime(now);
    std::vector<std::uint8_t> skipped;
    scanner_.DropStale(now, skipped);
    LogSkipped(skipped);
  }

  void LogSkipped(std::vector<std::uint8_t>& skipped) {
    if (!skipped.empty()) Log("? " + metersim::HexBytes(skipped.data(), skipped.size()));
    skipped.clear();
  }

  void OnInput(const std::uint8_t* p, std::size_t n, std::int64_t now) {
    if (o_.faults.echo) {
      const std::string bytes(reinterpret_cast<const char*>(p), n);
      Queue(now, bytes, "= " + metersim::HexBytes(p, n), false);
    }
    if (modem_) modem_->Feed(p, n, now);
    else FeedMeter(p, n, now);
  }

  void FeedMeter(const std::uint8_t* p, std::size_t n, std::int64_t now) {
    scanner_.Feed(p, n, now);
    std::vector<std::uint8_t> skipped;
    while (auto frame = scanner_.Take(skipped)) {
      LogSkipped(skipped);
      Log("> " + metersim::HexBytes(frame->data(), frame->size()));
      Respond(*frame, now);
      ++requests_;
    }
    LogSkipped(skipped);
  }

  double Uniform() { return static_cast<double>(rng_()) / 4294967296.0; }
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(rng_() % static_cast<std::uint32_t>(hi - lo + 1));
  }

  // The faults draw from one seeded generator in a fixed order per answer,
  // so the same requests give the same pattern again.
  void Respond(const Frame& request, std::int64_t now) {
    const Faults& f = o_.faults;
    std::optional<Frame> answer = meter_.Answer(request, now);
    if (!answer) {
      Log("! no answer");
      return;
    }
    if (f.silent) {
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
      a[9] = metersim::FrameSum(a.data());
      notes += " foreign-address";
    }
    if (f.garble > 0 && Uniform() < f.garble) {
      a[9] = static_cast<std::uint8_t>(a[9] + 1);
      notes += " garbled";
    }
    std::int64_t due = now + o_.answerDelayMs;
    // Drawn only when asked for with a probability, so the other faults'
    // patterns stay those of the same seed without it.
    if (f.late >= 1 || (f.late > 0 && Uniform() < f.late)) {
      due += o_.lateMs;
      notes += " late";
    }
    const bool twice = f.twice > 0 && Uniform() < f.twice;
    const std::string bytes(reinterpret_cast<const char*>(a.data()), a.size());
    std::string logLine = "< " + metersim::HexBytes(a.data(), a.size());
    const bool viaCall = modem_.has_value();
    std::int64_t end = due;
    if (f.split) {
      const int pieces = static_cast<int>(Between(2, 3));
      std::vector<std::size_t> cuts;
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

  Options o_;
  int fd_;
  std::mt19937 rng_;
  metersim::MeterModel model_;
  metersim::MeterClock clock_;
  metersim::SimMeter meter_;
  metersim::FrameScanner scanner_;
  std::optional<metersim::SimModem> modem_;
  std::vector<Pending> queue_;
  std::ofstream transcript_;
  long long requests_ = 0;
};

void LoadOverrides(metersim::MeterModel& model, const Options& o) {
  std::string error;
  for (const std::string& file : o.configFiles) {
    std::ifstream in(file);
    if (!in) Fail("cannot read config \"" + file + "\"");
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!model.ApplyOverride(line, error)) Fail(file + ":" + std::to_string(n) + ": " + error);
    }
  }
  for (const std::string& line : o.sets)
    if (!model.ApplyOverride(line, error)) Fail("--set: " + error);
}

// The link is ours to replace only when it is a link.
void MakeLink(const std::string& link, const std::string& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(link);
  if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
  else if (fs::exists(fs::symlink_status(path, ec))) Fail("--link: \"" + link + "\" exists and is not a link");
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  fs::create_symlink(target, path, ec);
  if (ec) Fail("--link: " + ec.message());
}

void RemoveLink(const std::string& link, const std::string& target) {
  std::error_code ec;
  if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == target)
    std::filesystem::remove(link, ec);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);

  // Signals are taken only inside the wait, so none is lost between checks.
  constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
  sigset_t block, waitMask;
  sigemptyset(&block);
  for (int sig : kStopSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &waitMask);
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) {
    sigdelset(&waitMask, sig);
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);

  int fd = -1;
  int slave = -1;
  std::string path;
  if (!o.device.empty()) {
    path = o.device;
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) Fail("cannot open \"" + path + "\": " + std::strerror(errno));
    MakeRaw(fd);
  } else {
    fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) Fail(std::string("pseudo-terminal: ") + std::strerror(errno));
    const char* name = ptsname(fd);
    if (!name) Fail("ptsname failed");
    path = name;
    // Our own slave descriptor stays open for the whole run: it keeps the
    // line up while the client closes and reopens, and makes it raw before
    // anyone else sees it (a fresh one echoes, eats XON/XOFF, maps CR).
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) Fail("cannot open \"" + path + "\": " + std::strerror(errno));
    MakeRaw(slave);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  Simulator sim(o, fd);
  LoadOverrides(sim.Model(), o);
  sim.OpenTranscript();
  sim.Start();
  if (!o.link.empty()) MakeLink(o.link, path);

  std::printf("PTY %s\n", path.c_str());
  std::fflush(stdout);

  const int rc = sim.Run(waitMask);

  if (!o.link.empty()) RemoveLink(o.link, path);
  if (slave >= 0) close(slave);
  close(fd);
  return rc;
}
