/*
 * Builds request frames and reads the value out of answers. Both directions put the lowest byte of
 * the 32-bit value in byte 5.
 */
#include "meter_frame.h"

#include <bit>

namespace talvik {

std::uint8_t FrameSum(const std::uint8_t* frame) {
  // Byte 9 is left out because it carries the sum itself.
  unsigned sum = frame[10];
  for (int i = 0; i < 9; ++i) sum += frame[i];
  return static_cast<std::uint8_t>(sum & 0xFFu);
}

void BuildRequest(MeterRequest& request, std::uint8_t address, std::uint8_t code,
                  std::uint8_t index, std::uint8_t extra, std::uint32_t value) {
  auto& b = request.bytes;
  b[0] = kFrameStart;
  b[1] = address;
  b[2] = code;
  b[3] = index;
  b[4] = extra;
  b[5] = static_cast<std::uint8_t>(value & 0xFFu);
  b[6] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
  b[7] = static_cast<std::uint8_t>((value >> 16) & 0xFFu);
  b[8] = static_cast<std::uint8_t>((value >> 24) & 0xFFu);
  b[10] = kFrameEnd;
  // Must come after the end byte is stored, since the sum includes it.
  b[9] = FrameSum(b.data());
}

std::uint32_t ResponseWord(const MeterResponse& response) {
  const auto& b = response.bytes;
  return static_cast<std::uint32_t>(b[5]) | (static_cast<std::uint32_t>(b[6]) << 8) |
         (static_cast<std::uint32_t>(b[7]) << 16) | (static_cast<std::uint32_t>(b[8]) << 24);
}

double ResponseReal(const MeterResponse& response) {
  // Reinterprets the bits without converting the number: bytes 00 00 80 3F form 0x3F800000, which
  // is 1.0.
  return static_cast<double>(std::bit_cast<float>(ResponseWord(response)));
}

}  // namespace talvik
