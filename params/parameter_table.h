#pragma once
// The static description of the meter's parameters 0 to 255: the label the
// reports print and, for the printed ones, the "%-*.*f" width and decimals.
#include <array>
#include <cstdint>
#include <string>

namespace talvik {

struct ParameterDescription {
  std::string label;        // empty for unlisted numbers
  bool hasFormat = false;   // false: the parameter report never prints it
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;
};

struct ParameterTable {
  static constexpr int kSize = 256;
  std::array<ParameterDescription, kSize> entries{};

  const ParameterDescription& operator[](int number) const { return entries[static_cast<std::size_t>(number)]; }
  ParameterDescription& operator[](int number) { return entries[static_cast<std::size_t>(number)]; }
};

// The blocks of four channels side by side: row r of channel c (0 to 3) is
// parameter first + r + c * channelStep. Only channel 1 carries labels; row r
// has the same width and decimals in every channel.
struct ChannelBlock {
  int first;
  int rows;
  int channelStep;
};
inline constexpr ChannelBlock kFlowChannels{10, 10, 10};
inline constexpr ChannelBlock kTemperatureChannels{52, 4, 4};
inline constexpr ChannelBlock kPressureChannels{68, 5, 5};

// The heat coefficients "w1.k:=  " and "w2.k:=  " (k = 1 to 10) of the two
// heat systems.
inline constexpr int kHeatSystem1First = 90;
inline constexpr int kHeatSystem2First = 100;
inline constexpr int kHeatCoefficients = 10;

// Fills every entry; filled once at start-up.
void FillParameterTable(ParameterTable& table);

}  // namespace talvik
