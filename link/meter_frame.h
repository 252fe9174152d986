#pragma once
// The 11-byte question and answer frames of the meter protocol.
#include <array>
#include <cstdint>

namespace talvik {

inline constexpr std::size_t kFrameLength = 11;
inline constexpr std::uint8_t kFrameStart = 0x23;  // '#'
inline constexpr std::uint8_t kFrameEnd = 0x0D;    // CR

// One request buffer for the whole program; only the first 11 bytes go out.
struct MeterRequest {
  std::array<std::uint8_t, 16> bytes{};
};

// The modem's command line, apart from the request: a dial or hang-up
// pressed during a job must not change the frame its exchange sends again.
struct ModemCommandLine {
  std::array<std::uint8_t, 16> bytes{};
};

// One receive buffer for the whole program. Reads write from its first byte:
// the pre-read up to 40 bytes, the main read 11; the modem commands fill 52.
struct MeterResponse {
  static constexpr std::size_t kSize = 64;
  std::array<std::uint8_t, kSize> bytes{};
};

// YY*100000000 + MM*1000000 + DD*10000 + hh*100 + mm, YY = year - 2000.
using MeterStamp = std::uint32_t;

constexpr MeterStamp MakeMeterStamp(std::uint32_t yy, std::uint32_t month, std::uint32_t day,
                                    std::uint32_t hour, std::uint32_t minute) {
  return yy * 100000000u + month * 1000000u + day * 10000u + hour * 100u + minute;
}

// Low 8 bits of bytes 0..8 plus byte 10: the checksum that byte 9 carries.
std::uint8_t FrameSum(const std::uint8_t* frame);

// Fills bytes 0..10 of the request; byte 9 gets the checksum.
void BuildRequest(MeterRequest& request, std::uint8_t address, std::uint8_t code,
                  std::uint8_t index, std::uint8_t extra, std::uint32_t value);

// The 32-bit result in bytes 5..8, little-endian.
std::uint32_t ResponseWord(const MeterResponse& response);
// The same bytes read as IEEE-754 single precision, widened exactly.
double ResponseReal(const MeterResponse& response);

}  // namespace talvik
