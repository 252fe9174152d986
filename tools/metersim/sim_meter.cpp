/*
 * Finds 11-byte request frames in a byte stream and builds the simulated meter's answers.
 * FrameScanner gathers input and hands out one checked frame at a time; SimMeter::Answer picks the
 * value by request code from the shared MeterModel or MeterClock, and MakeAnswer packs it. The
 * caller supplies the time in milliseconds, which drives both the stale-input rule and the clock.
 */
#include "sim_meter.h"

#include <cstdio>
#include <cstring>

namespace metersim {

namespace {
constexpr std::uint8_t kStart = 0x23;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::size_t kLength = 11;
}  // namespace

// Byte 9 is left out because it holds the sum itself. A frame with only the start byte and the CR
// set gives 0x23 + 0x0D = 0x30.
std::uint8_t FrameSum(const std::uint8_t* f) {
  unsigned sum = f[10];
  for (int i = 0; i < 9; ++i) sum += f[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// An empty read must not renew lastInputMs_, or a partial frame would never grow stale.
void FrameScanner::Feed(const std::uint8_t* data, std::size_t n, std::int64_t nowMs) {
  if (n == 0) return;
  buffer_.insert(buffer_.end(), data, data + n);
  lastInputMs_ = nowMs;
}

// Cuts at most one frame per call, so call it again until it returns nothing. On a bad sum only
// one byte is skipped, since the true start may lie within those eleven. Without a frame, up to
// ten bytes beginning with '#' stay for the next Feed.
std::optional<Frame> FrameScanner::Take(std::vector<std::uint8_t>& skipped) {
  std::size_t pos = 0;
  std::optional<Frame> found;
  while (buffer_.size() - pos >= kLength) {
    const std::uint8_t* p = buffer_.data() + pos;
    if (p[0] == kStart && FrameSum(p) == p[9]) {
      Frame f;
      std::memcpy(f.data(), p, kLength);
      found = f;
      pos += kLength;
      break;
    }
    skipped.push_back(p[0]);
    ++pos;
  }
  // Without a frame, bytes that cannot start one are useless as well.
  if (!found) {
    while (pos < buffer_.size() && buffer_[pos] != kStart) skipped.push_back(buffer_[pos++]);
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
  return found;
}

// The >= agrees with StaleDeadline: a caller that wakes exactly at the deadline gets the fragment
// dropped.
void FrameScanner::DropStale(std::int64_t nowMs, std::vector<std::uint8_t>& skipped) {
  if (!buffer_.empty() && nowMs - lastInputMs_ >= kStaleMs) {
    skipped.insert(skipped.end(), buffer_.begin(), buffer_.end());
    buffer_.clear();
  }
}

std::optional<std::int64_t> FrameScanner::StaleDeadline() const {
  if (buffer_.empty()) return std::nullopt;
  return lastInputMs_ + kStaleMs;
}

std::uint32_t FloatBits(float f) {
  std::uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

Frame MakeAnswer(std::uint8_t address, std::uint8_t code, std::uint8_t byte3, std::uint8_t byte4,
                 std::uint32_t value) {
  Frame f{};
  f[0] = kStart;
  f[1] = address;
  f[2] = code;
  f[3] = byte3;
  f[4] = byte4;
  // Lowest byte first: 0x12345678 becomes 78 56 34 12 in bytes 5 to 8.
  for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  f[10] = kCr;
  // Comes last, as the sum covers the CR in byte 10 too.
  f[9] = FrameSum(f.data());
  return f;
}

// When not strict, a request to another address is answered too, but under the meter's own
// address. index is a single byte, so it cannot run past the 256-entry tables.
std::optional<Frame> SimMeter::Answer(const Frame& q, std::int64_t nowMs) {
  if (strict_ && q[1] != address_) return std::nullopt;
  const std::uint8_t code = q[2], index = q[3], extra = q[4];
  const std::uint32_t value = static_cast<std::uint32_t>(q[5]) | static_cast<std::uint32_t>(q[6]) << 8 |
                              static_cast<std::uint32_t>(q[7]) << 16 | static_cast<std::uint32_t>(q[8]) << 24;
  switch (code) {
    case 0:  // set clock: the seconds travel in byte 3
      clock_.Set(value, index, nowMs);
      return MakeAnswer(address_, code, index, extra, value);
    case 1: {
      std::uint32_t stamp;
      std::uint8_t seconds;
      clock_.Read(nowMs, stamp, seconds);
      return MakeAnswer(address_, code, seconds, extra, stamp);
    }
    case 4:
      return MakeAnswer(address_, code, index, extra, FloatBits(model_.currents[index]));
    case 5:
      return MakeAnswer(address_, code, index, extra, FloatBits(model_.parameters[index]));
    case 8:
      return MakeAnswer(address_, code, index, extra, model_.counters[index]);
    case 11:
      return MakeAnswer(address_, code, index, extra, FloatBits(model_.ArchiveReal(extra, value, index)));
    case 12:
      return MakeAnswer(address_, code, index, extra, model_.ArchiveInteger(extra, value, index));
    default:
      return std::nullopt;
  }
}

std::string HexBytes(const std::uint8_t* data, std::size_t n) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", data[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace metersim
