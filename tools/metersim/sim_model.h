#pragma once
// What the simulated meter knows: its configuration, current values,
// counters, a ticking clock and a deterministic archive. Plain C++.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace metersim {

// Date and time as the meter carries it: YY*10^8 + MM*10^6 + DD*10^4 + hh*100 + mm.
struct StampFields {
  unsigned yy = 0, mm = 0, dd = 0, hh = 0, mi = 0;
};
StampFields SplitStamp(std::uint32_t stamp);
std::uint32_t JoinStamp(const StampFields& f);

// Days since 1970-01-01 of a Gregorian date; a day of 0 (or past the month's
// end) counts on from the month's first day, so stamps of day 0 still work.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, std::int64_t day);
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);
// Days of a month; 30 for a month outside 1..12.
unsigned DaysInMonth(std::int64_t year, unsigned month);

class MeterClock {
 public:
  // Seconds may be 0..255 and fields may overflow: they are counted on.
  void Set(std::uint32_t stamp, unsigned seconds, std::int64_t nowMs);
  void SetFromLocalTime(std::int64_t nowMs);
  void Read(std::int64_t nowMs, std::uint32_t& stamp, std::uint8_t& seconds) const;

 private:
  std::int64_t baseSeconds_ = 0;  // since 2000-01-01 00:00:00 at anchorMs_
  std::int64_t anchorMs_ = 0;
};

enum class ValueBank { Parameter, Current, Counter };

class MeterModel {
 public:
  MeterModel();  // the built-in configuration

  std::array<float, 256> parameters{};
  std::array<float, 256> currents{};
  std::array<std::uint32_t, 256> counters{};

  bool hasInitialClock = false;
  std::uint32_t initialClockStamp = 0;
  unsigned initialClockSeconds = 0;

  // The value of one archive item: an override if one matches, else the formula.
  double ArchiveValue(unsigned kind, std::uint32_t stamp, unsigned item) const;
  float ArchiveReal(unsigned kind, std::uint32_t stamp, unsigned item) const;
  std::uint32_t ArchiveInteger(unsigned kind, std::uint32_t stamp, unsigned item) const;
  static double ArchiveFormula(unsigned kind, std::uint32_t stamp, unsigned item);

  // One override line of the config file / --set. Empty and '#' lines are
  // accepted and ignored. On error returns false and says why.
  bool ApplyOverride(const std::string& line, std::string& error);

 private:
  std::map<std::pair<std::uint64_t, unsigned>, double> exactOverrides_;  // (kind<<32|stamp, item)
  std::map<std::pair<unsigned, unsigned>, double> anyStampOverrides_;    // (kind, item)
};

// An integer view of a value: NaN and negatives give 0, too large gives 0xFFFFFFFF.
std::uint32_t ToWord(double v);

}  // namespace metersim
