#pragma once
// The meter's side of the 11-byte protocol, read afresh from the protocol
// description rather than shared with the program, so a mistake on one side shows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim_model.h"

namespace metersim {

using Frame = std::array<std::uint8_t, 11>;

// Sum of bytes 0..8 and byte 10, modulo 256.
std::uint8_t FrameSum(const std::uint8_t* frame);

// Collects received bytes and cuts out frames: a '#' followed by ten bytes
// whose sum matches. Anything else is skipped byte by byte.
class FrameScanner {
 public:
  void Feed(const std::uint8_t* data, std::size_t n, std::int64_t nowMs);
  // The next complete frame; bytes skipped on the way are appended to skipped.
  std::optional<Frame> Take(std::vector<std::uint8_t>& skipped);
  // A partial frame left alone this long is dropped (into skipped), so an old
  // fragment cannot pair with the next request.
  void DropStale(std::int64_t nowMs, std::vector<std::uint8_t>& skipped);
  std::optional<std::int64_t> StaleDeadline() const;

  static constexpr std::int64_t kStaleMs = 500;

 private:
  std::vector<std::uint8_t> buffer_;
  std::int64_t lastInputMs_ = 0;
};

class SimMeter {
 public:
  SimMeter(MeterModel& model, MeterClock& clock, std::uint8_t address, bool strictAddress)
      : model_(model), clock_(clock), address_(address), strict_(strictAddress) {}

  // The answer to one request, or nothing (unknown code, other address when strict).
  std::optional<Frame> Answer(const Frame& request, std::int64_t nowMs);
  std::uint8_t Address() const { return address_; }

 private:
  MeterModel& model_;
  MeterClock& clock_;
  std::uint8_t address_;
  bool strict_;
};

Frame MakeAnswer(std::uint8_t address, std::uint8_t code, std::uint8_t byte3, std::uint8_t byte4,
                 std::uint32_t value);
std::uint32_t FloatBits(float f);
std::string HexBytes(const std::uint8_t* data, std::size_t n);

}  // namespace metersim
