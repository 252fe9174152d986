#include "sim_model.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <vector>

namespace metersim {

// A stamp is the decimal number yymmddhhmi: 1104081405 splits into 11, 4, 8, 14 and 5, or
// 2011-04-08 14:05. Nothing is range-checked, so month 0 or hour 99 can come out and callers must
// cope.
StampFields SplitStamp(std::uint32_t v) {
  StampFields f;
  f.yy = v / 100000000u;
  std::uint32_t r = v % 100000000u;
  f.mm = r / 1000000u;
  f.dd = (r % 1000000u) / 10000u;
  f.hh = (r % 10000u) / 100u;
  f.mi = r % 100u;
  return f;
}

// The reverse of SplitStamp. The result must fit 32 bits, which real dates do through the end of
// 2042 (4212312359).
std::uint32_t JoinStamp(const StampFields& f) {
  return f.yy * 100000000u + f.mm * 1000000u + f.dd * 10000u + f.hh * 100u + f.mi;
}

// Days since 1970-01-01. Years are counted from March, so the leap day falls at the end, and in
// eras of 400 years, or 146097 days. 2000-01-01 becomes year 1999, era 4, day 306 of its year,
// giving 10957. The month is forced into 1..12, but the day just runs on: day 0 is the last day of
// the month before.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, std::int64_t d) {
  if (m < 1) m = 1;
  if (m > 12) m = 12;
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil with the same March-based year: 10957 gives era 4, year 399 of the era
// and day 306, hence 2000-01-01. January and February belong to the March-based year before, so
// one is added back to the year for them.
void CivilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The divisions take out the leap days passed so far in the era, so that dividing by 365 gives
  // the right year on its last day too.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

// A month outside 1..12, which an unchecked stamp can carry, counts as 30 days instead of reading
// past the table.
unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 30;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {
const std::int64_t kEpoch2000 = DaysFromCivil(2000, 1, 1);
}

// Stores the set time as seconds since 2000-01-01 plus the moment it was set; Read adds what has
// passed. Stamp 1020001 (2000-01-02 00:01) with 5 seconds gives 86400 + 60 + 5 = 86465. Seconds
// above 59 carry into the minutes.
void MeterClock::Set(std::uint32_t stamp, unsigned seconds, std::int64_t nowMs) {
  const StampFields f = SplitStamp(stamp);
  const std::int64_t days = DaysFromCivil(2000 + f.yy, f.mm, f.dd) - kEpoch2000;
  baseSeconds_ = days * 86400 + f.hh * 3600 + f.mi * 60 + seconds;
  anchorMs_ = nowMs;
}

// The PC's local time is read once here; from then on the clock advances by nowMs alone, so later
// changes to the PC's time do not move it.
void MeterClock::SetFromLocalTime(std::int64_t nowMs) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  StampFields f;
  const int year = tm.tm_year + 1900;
  f.yy = year >= 2000 ? static_cast<unsigned>(year - 2000) : 0;
  f.mm = static_cast<unsigned>(tm.tm_mon + 1);
  f.dd = static_cast<unsigned>(tm.tm_mday);
  f.hh = static_cast<unsigned>(tm.tm_hour);
  f.mi = static_cast<unsigned>(tm.tm_min);
  // tm_sec can be 60 in a leap second, so it is held at 59.
  Set(JoinStamp(f), static_cast<unsigned>(tm.tm_sec > 59 ? 59 : tm.tm_sec), nowMs);
}

void MeterClock::Read(std::int64_t nowMs, std::uint32_t& stamp, std::uint8_t& seconds) const {
  std::int64_t total = baseSeconds_ + (nowMs - anchorMs_) / 1000;
  // A stamp of 0 has day 0 and sets the clock one day before 2000-01-01. Such times read as
  // 2000-01-01 00:00 until the clock passes it, which also keeps year - 2000 from going below
  // zero.
  if (total < 0) total = 0;
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(kEpoch2000 + total / 86400, year, month, day);
  const std::int64_t inDay = total % 86400;
  StampFields f;
  f.yy = static_cast<unsigned>(year - 2000);
  f.mm = month;
  f.dd = day;
  f.hh = static_cast<unsigned>(inDay / 3600);
  f.mi = static_cast<unsigned>(inDay % 3600 / 60);
  stamp = JoinStamp(f);
  seconds = static_cast<std::uint8_t>(inDay % 60);
}

// Cuts the fraction off (2.9 gives 2) and holds the result within 32 bits. The limits come first
// because converting NaN or an out-of-range double to an unsigned integer is undefined.
std::uint32_t ToWord(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

namespace {

// The built-in configuration: a four-channel meter, serial 40123, heat in Gcal.
void FillParameters(std::array<float, 256>& p) {
  p[0] = 40123;  // serial number
  p[1] = 1234;   // password for changes
  p[2] = 12;     // password for zeroing
  p[3] = 25;     // reporting day
  p[4] = 0;      // automatic summer time
  p[5] = 4;      // ultrasonic channels
  p[6] = 1;      // network address
  p[7] = 9600;   // line speed
  p[8] = 0;      // DCON
  p[9] = 1;      // energy unit: Gcal
  struct Flow { float gmax, gmin, diameter; };
  const Flow flows[4] = {{50, 0.5f, 80}, {50, 0.5f, 80}, {20, 0.25f, 50}, {20, 0.25f, 50}};
  for (int c = 0; c < 4; ++c) {
    // Ten entries per channel: channel 0 has 10..19 and channel 3 has 40..49, right up to the
    // codes at 50.
    float* f = &p[10 + 10 * c];
    f[0] = flows[c].gmax;
    f[1] = flows[c].gmin;
    f[2] = 0;                  // constant flow
    f[3] = flows[c].diameter;  // inner diameter, mm
    f[4] = 120.25f;            // sensor base, mm
    f[5] = 10;                 // averaging, s
    f[6] = 0.25f;              // zero offset, ns
    f[7] = 5;                  // cable length, m
    f[8] = 1;                  // correction coefficient
    f[9] = 2.5f;               // transducer delay, us
  }
  p[50] = 16384;  // code at 100 ohm
  p[51] = 24576;  // code at 150 ohm
  for (int c = 0; c < 4; ++c) {
    // Four entries per channel, filling 52..67.
    float* t = &p[52 + 4 * c];
    t[0] = 20;       // constant temperature
    t[1] = 1.391f;   // resistance ratio
    t[2] = 0;        // minimum
    t[3] = 150;      // maximum
  }
  for (int c = 0; c < 4; ++c) {
    // Five entries per channel, filling 68..87.
    float* pr = &p[68 + 5 * c];
    pr[0] = 0.5f;    // constant pressure
    pr[1] = 1.5f;    // measuring range top
    pr[2] = 0;       // measuring range bottom
    pr[3] = 1.25f;   // maximum
    pr[4] = 0;       // minimum
  }
  p[88] = 6554;   // ADC code at 4 mA
  p[89] = 32768;  // ADC code at 20 mA
  for (int k = 0; k < 10; ++k) {
    // Two rows of ten, at 90..99 and 100..109. The steps are powers of two, so float holds the
    // values exactly: the first row ends at 2.125, the second at 1.5625.
    p[90 + k] = 1.0f + 0.125f * static_cast<float>(k);
    p[100 + k] = 1.0f + 0.0625f * static_cast<float>(k);
  }
  p[110] = 0;  // reset
  p[111] = 0;  // archives hold masses
  for (int c = 0; c < 4; ++c) {
    p[112 + c] = 50;  // window, us
    p[116 + c] = 8;   // width
  }
  p[120] = 0;
  p[121] = 0;
  p[122] = 1;  // two-beam sensor
}

void FillCurrents(std::array<float, 256>& v) {
  // Float holds each of these values exactly, so a reading can be compared without a rounding
  // allowance. Items from 31 on are not touched here.
  const float values[31] = {
      12.5f, 12.25f, 3.0f, 1.5f,           // G1-G4, m3/h
      70.5f, 40.25f, 55.0f, 5.0f,          // T1-T4
      0.625f, 0.3125f, 0.5f, 0.25f,        // P1-P4, MPa
      12.25f, 12.0f, 2.9375f, 1.5f,        // m1-m4, t/h
      0.375f, 0.0625f,                     // W1, W2
      295.5f, 168.75f, 230.25f, 21.0f,     // enthalpies
      0, 0,                                //
      977.75f, 992.25f, 985.5f, 999.75f,   // densities
      0, 0, 0};
  for (int i = 0; i < 31; ++i) v[i] = values[i];
}

void FillCounters(std::array<std::uint32_t, 256>& c) {
  const std::uint32_t values[9] = {1234567, 1200000, 250000, 125000, 98765,
                                   123456789, 4321, 123400000, 123456789};
  for (int i = 0; i < 9; ++i) c[i] = values[i];
  c[24] = 0;  // abnormal-situation words: nothing abnormal
  c[25] = 0;
}

constexpr std::uint32_t kWordHour5 = 0x00001000u;   // bit 12, T1 below range
constexpr std::uint32_t kWordHour17 = 0x00200002u;  // bits 1 and 21, G1 and P1 above range

// Integrator growth per complete day since 2000-01-01, items 0..8.
constexpr double kIntegratorRate[9] = {30000, 29000, 5000, 2500, 900, 235000, 150, 235000, 239000};

}  // namespace

// The built-in values go in first, so overrides applied later replace single entries and leave the
// rest.
MeterModel::MeterModel() {
  FillParameters(parameters);
  FillCurrents(currents);
  FillCounters(counters);
}

// Kind 0 is an hour record, 1 a day, 2 a month and 3 the integrators; other kinds and unknown
// items give 0. The result depends on the arguments alone. For hour stamp 1104081400, item 0 is 12
// + 14 / 4 = 15.5.
double MeterModel::ArchiveFormula(unsigned kind, std::uint32_t stamp, unsigned item) {
  const StampFields f = SplitStamp(stamp);
  if (kind == 3) {
    if (item > 8) return 0;
    // The stamp's own day counts as complete, so 2000-01-01 gives one day's growth: 30000 for item
    // 0. Days before that give 0.
    std::int64_t n = DaysFromCivil(2000 + f.yy, f.mm, f.dd) - kEpoch2000 + 1;
    if (n < 0) n = 0;
    return kIntegratorRate[item] * static_cast<double>(n);
  }
  if (kind > 3) return 0;
  const double x = kind == 0 ? f.hh : kind == 1 ? f.dd : f.mm;
  // Integer items: hours in 1/10000 h and the abnormal word.
  double b = 0, tc = 0, word = 0;
  if (kind == 0) {
    // Hours 5 and 17 are the abnormal ones, each with 7500, or 0.75 h, in items 5 and 7. Only hour
    // 5 also shortens item 8, to 0.9 h.
    const bool abnormal = f.hh == 5 || f.hh == 17;
    b = abnormal ? 7500 : 10000;
    tc = f.hh == 5 ? 9000 : 10000;
    word = f.hh == 5 ? kWordHour5 : f.hh == 17 ? kWordHour17 : 0;
  } else {
    const double days = kind == 1 ? 1 : DaysInMonth(2000 + f.yy, f.mm);
    // These daily sums agree with the hour records: 22 * 10000 + 2 * 7500 = 235000, and 23 * 10000
    // + 9000 = 239000 for tc. Change the hour figures and these, with the matching integrator
    // rates, must follow. A 30-day month gives b = 7050000.
    b = 235000 * days;
    tc = 239000 * days;
    // The day and month words join the bits of both abnormal hours.
    word = kWordHour5 | kWordHour17;
  }
  switch (item) {
    case 0: return 12 + x / 4;       // M1
    case 1: return 11.5 + x / 4;     // M2
    case 2: return 2 + x / 8;        // M3
    case 3: return 1 + x / 16;       // M4
    case 4: return 0.375 + x / 128;  // W1
    case 5: return b;                // B1
    case 6: return 0.0625 + x / 256; // W2
    case 7: return b;                // B2
    case 8: return tc;               // Tc
    case 9: return 68 + x / 4;       // T1
    case 10: return 40 + x / 8;      // T2
    case 11: return 55 + x / 8;      // T3
    case 12: return 5 + x / 4;       // T4
    case 13: return 0.5 + x / 128;   // P1
    case 14: return 0.25 + x / 256;  // P2
    case 15: return 0.5;             // P3
    case 16: return 0.125 + x / 512; // P4
    case 17: return word;
    default: return 0;
  }
}

// An override for the exact stamp wins over one for any stamp, whichever was given first, and the
// formula comes last. The key holds the kind above the 32 stamp bits, so equal stamps of different
// kinds stay apart.
double MeterModel::ArchiveValue(unsigned kind, std::uint32_t stamp, unsigned item) const {
  const std::uint64_t key = (static_cast<std::uint64_t>(kind) << 32) | stamp;
  if (auto it = exactOverrides_.find({key, item}); it != exactOverrides_.end()) return it->second;
  if (auto it = anyStampOverrides_.find({kind, item}); it != anyStampOverrides_.end()) return it->second;
  return ArchiveFormula(kind, stamp, item);
}

float MeterModel::ArchiveReal(unsigned kind, std::uint32_t stamp, unsigned item) const {
  return static_cast<float>(ArchiveValue(kind, stamp, item));
}

std::uint32_t MeterModel::ArchiveInteger(unsigned kind, std::uint32_t stamp, unsigned item) const {
  return ToWord(ArchiveValue(kind, stamp, item));
}

namespace {

// The whole text must be a number, so "1.5x" fails. strtod also takes "inf" and "nan"; ToWord
// turns them into the top value and 0.
bool ParseReal(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

// Signs are refused beforehand because strtoull would accept "-1" and wrap it to a huge number.
// Base 0 takes 0x1000 as 4096 and reads a leading 0 as octal, so stamps for years before 2010 are
// written without it: 904081400, not 0904081400.
bool ParseUnsigned(const std::string& text, std::uint64_t limit, std::uint64_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (!end || *end != '\0' || errno == ERANGE || v > limit) return false;
  out = v;
  return true;
}

// A stamp, or "*" for every stamp.
bool ParseStamp(const std::string& text, bool& any, std::uint32_t& stamp) {
  // With "*" the stamp is left as the caller set it, and any tells the caller not to use it.
  any = text == "*";
  if (any) return true;
  std::uint64_t v;
  if (!ParseUnsigned(text, 0xFFFFFFFFu, v)) return false;
  stamp = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool MeterModel::ApplyOverride(const std::string& line, std::string& error) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  if (w.empty() || w[0][0] == '#') return true;
  const std::string& what = w[0];
  auto fail = [&](const std::string& why) {
    error = why + ": \"" + line + "\"";
    return false;
  };
  std::uint64_t index = 0;
  double value = 0;
  if (what == "param" || what == "current") {
    if (w.size() != 3) return fail("ожидается: " + what + " НОМЕР ЗНАЧЕНИЕ");
    if (!ParseUnsigned(w[1], 255, index)) return fail("номер — 0..255");
    if (!ParseReal(w[2], value)) return fail("значение — не число");
    (what == "param" ? parameters : currents)[index] = static_cast<float>(value);
    return true;
  }
  if (what == "counter") {
    std::uint64_t v;
    if (w.size() != 3) return fail("ожидается: counter НОМЕР ЗНАЧЕНИЕ");
    if (!ParseUnsigned(w[1], 255, index)) return fail("номер — 0..255");
    if (!ParseUnsigned(w[2], 0xFFFFFFFFu, v)) return fail("значение счетчика — 0..4294967295");
    counters[index] = static_cast<std::uint32_t>(v);
    return true;
  }
  if (what == "archive" || what == "integrator") {
    const bool integrator = what == "integrator";
    const std::size_t base = integrator ? 0 : 1;
    if (w.size() != 4 + base) return fail("ожидается: archive ВИД МЕТКА ПОЗИЦИЯ ЗНАЧЕНИЕ или integrator МЕТКА ПОЗИЦИЯ ЗНАЧЕНИЕ");
    std::uint64_t kind = 3, item = 0;
    if (!integrator && !ParseUnsigned(w[1], 255, kind)) return fail("вид — 0..255");
    bool any = false;
    std::uint32_t stamp = 0;
    if (!ParseStamp(w[1 + base], any, stamp)) return fail("метка — 32-битное число или *");
    if (!ParseUnsigned(w[2 + base], 255, item)) return fail("позиция — 0..255");
    if (!ParseReal(w[3 + base], value)) return fail("значение — не число");
    if (any) {
      anyStampOverrides_[{static_cast<unsigned>(kind), static_cast<unsigned>(item)}] = value;
    } else {
      const std::uint64_t key = (kind << 32) | stamp;
      exactOverrides_[{key, static_cast<unsigned>(item)}] = value;
    }
    return true;
  }
  if (what == "clock") {
    std::uint64_t stamp, seconds = 0;
    if (w.size() != 2 && w.size() != 3) return fail("ожидается: clock МЕТКА [СЕКУНДЫ]");
    if (!ParseUnsigned(w[1], 0xFFFFFFFFu, stamp)) return fail("метка — 32-битное число");
    if (w.size() == 3 && !ParseUnsigned(w[2], 255, seconds)) return fail("секунды — 0..255");
    hasInitialClock = true;
    initialClockStamp = static_cast<std::uint32_t>(stamp);
    initialClockSeconds = static_cast<unsigned>(seconds);
    return true;
  }
  return fail("неизвестная строка настройки");
}

}  // namespace metersim
