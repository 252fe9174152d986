// Feeds arbitrary bytes to the exchange through a line that hands them out
// in pieces whose sizes the input also chooses. Whatever arrives, every
// exchange must end within its attempts and keep the counters' arithmetic.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange.h"

namespace {

class FuzzLine : public talvik::SerialLibrary {
 public:
  FuzzLine(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int OpenCom(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return 0; }
  int CloseCom(std::uint8_t) override { return 0; }
  int SendBinary(std::uint8_t, const std::uint8_t*, std::uint16_t count) override {
    ++sends;
    return count;
  }
  std::int16_t ReceiveBinary(std::uint8_t, std::uint8_t* buffer, std::uint16_t, std::uint16_t count,
                             std::uint16_t* report) override {
    if (pos_ >= size_) {
      *report = talvik::kReceiveTimeout;
      return 0;
    }
    std::size_t n = data_[pos_++] % (count + 1u);
    if (n > size_ - pos_) n = size_ - pos_;
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    *report = n == count ? talvik::kReceiveComplete : talvik::kReceiveTimeout;
    return static_cast<std::int16_t>(n);
  }
  int sends = 0;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzLine line(data, size);
  talvik::MeterLink link;
  link.serial = &line;
  int failures = 0;
  for (int i = 0; i < 4; ++i) {
    const auto before = link.counters;
    const int echoesTakenBefore = link.session.echo.echoesTaken;
    const int sendsBefore = line.sends;
    link.session.failureFlag = 0;
    bool ok = false;
    switch (i) {
      case 0: ok = talvik::ReadParameter(link, 9).ok; break;
      case 1: ok = talvik::ReadCounter(link, 3).ok; break;
      case 2: ok = talvik::ReadIntegrator(link, 1, 3, 1103022300).ok; break;
      default: ok = talvik::ReadClock(link).ok; break;
    }
    const int frames = line.sends - sendsBefore;
    const int attempts = i == 2 ? 13 : (i == 3 ? 16 : 11);
    Check(frames >= 1 && frames <= attempts);
    const bool failed = !ok;
    // The line found to echo counts the copies taken before (at most one
    // for each earlier exchange) as failed.
    const int echoesTaken = link.session.echo.echoesTaken - echoesTakenBefore;
    Check(echoesTaken >= 0 && echoesTaken <= i);
    failures += (failed ? 1 : 0) + echoesTaken;
    Check(link.session.failureFlag == ((failed || echoesTaken > 0) ? 1 : 0));
    // requests = frames sent + failed exchanges; errors = bad answers.
    Check(link.counters.requests - before.requests == frames + (failed ? 1 : 0));
    Check(link.counters.errors - before.errors == (failed ? frames : frames - 1));
    Check(link.counters.timeouts - before.timeouts == (failed ? 1 : 0) + echoesTaken);
    Check(!failed || frames == attempts);
  }
  Check(link.counters.timeouts == failures);
  return 0;
}
