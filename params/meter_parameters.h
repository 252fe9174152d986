#pragma once
// The meter parameters the jobs read by number and what each one decides.
#include <array>
#include <cstdint>

namespace talvik {

// The serial number: it names the report file set and heads every report.
inline constexpr std::uint8_t kSerialNumberParameter = 0;
// The reporting day: the day the monthly record closes on.
inline constexpr std::uint8_t kReportingDayParameter = 3;
// The energy unit: 0 (or not a number) for GJ, anything else for Gcal.
inline constexpr std::uint8_t kEnergyUnitParameter = 9;
// The volume archive: above 0.5 the archive's items 0-3 are volumes.
inline constexpr std::uint8_t kVolumeArchiveParameter = 111;
// The maximum flows of channels 1-4: they set each channel's decimals, and a
// channel 3 whose maximum is 0 is not in use.
inline constexpr std::array<std::uint8_t, 4> kMaximumFlowParameters{10, 20, 30, 40};

}  // namespace talvik
