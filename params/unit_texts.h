#pragma once
// The short units our own files and records spell (UTF-8): the CSV copies,
// the month's summary, talvarc-cli --json. The meter's own captions (the
// reports' headings, the tab labels) keep their spellings where they stand.
namespace talvik {

inline constexpr const char* kMassUnitText = "т";
inline constexpr const char* kVolumeUnitText = "м3";
inline constexpr const char* kHoursUnitText = "ч";

}  // namespace talvik
