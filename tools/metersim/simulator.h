#pragma once
// The simulator's loop on one descriptor: requests in, the meter's (or the
// modem's) answers out at their due times, with the line's faults drawn
// from one seeded generator.
#include <signal.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim_meter.h"
#include "sim_model.h"
#include "sim_modem.h"
#include "sim_options.h"

namespace metersim {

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

  void OpenTranscript();
  void Start();
  // Serves the line until stop is set; signals are taken only inside the
  // wait (waitMask), so none is lost between checks.
  int Run(const sigset_t& waitMask, const volatile sig_atomic_t& stop);

 private:
  void Log(const std::string& line);
  void Queue(std::int64_t due, std::string bytes, std::string logLine, bool viaCall);
  // Writes what is due; true when the line would not take more.
  bool Flush(std::int64_t now);
  void Timers(std::int64_t now);
  void LogSkipped(std::vector<std::uint8_t>& skipped);
  void OnInput(const std::uint8_t* p, std::size_t n, std::int64_t now);
  void FeedMeter(const std::uint8_t* p, std::size_t n, std::int64_t now);

  double Uniform() { return static_cast<double>(rng_()) / 4294967296.0; }
  std::int64_t Between(std::int64_t lo, std::int64_t hi);

  // The faults draw from one seeded generator in a fixed order per answer,
  // so the same requests give the same pattern again.
  void Respond(const Frame& request, std::int64_t now);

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
  long long answers_ = 0;
  std::int64_t busyUntil_ = 0;  // with --queue-delay-ms: when the request in hand is answered
};

}  // namespace metersim
