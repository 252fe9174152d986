#pragma once
// The static description of the meter's parameters 0 to 255: the label the
// reports print and, for the printed ones, the "%-*.*f" width and decimals.
#include <array>
#include <cstdint>
#include <string>

namespace talvik {

struct ParameterDescription {
  std::string label;        // code page 1251; empty for unlisted numbers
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

// Fills every entry; filled once at start-up.
void FillParameterTable(ParameterTable& table);

}  // namespace talvik
