/*
 * Turns stored identifications into the settings that a period's figures are printed with. Each
 * usable record is replayed through a fresh value table, so the unit and column rules of the live
 * identification apply unchanged. The choice is one forward pass that keeps the latest good format
 * and compares each newcomer with it, so the records must come in time order.
 */
#include "meter_format.h"

#include <charconv>
#include <cmath>

#include "identification_job.h"
#include "meter_parameters.h"

namespace talvik {

namespace {

const char kChangeParameter[] = "параметр ";
const char kChangeArrow[] = " → ";

// The shortest text that reads back as the value, whatever the locale.
std::string Shortest(double v) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

std::optional<ParameterRead> Find(const IdentificationRecord& read, int index) {
  for (const ParameterRead& p : read.parameters)
    if (p.index == index) return p;
  return std::nullopt;
}

}  // namespace

bool GoodIdentification(const IdentificationRecord& read) {
  for (std::uint8_t index : kFormatParameters) {
    const std::optional<ParameterRead> p = Find(read, index);
    if (!p || !p->ok) return false;
  }
  return true;
}

MeterFormat FormatOf(const IdentificationRecord& read) {
  MeterValueTable values;
  // Indexes outside the parameter bank are dropped, since storing them would reach the current
  // values or leave the array. Parameters not in the record stay 0.
  for (const ParameterRead& p : read.parameters)
    if (p.index >= 0 && p.index < 256) values.StoreParameter(p.index, Reading<double>{p.value, p.ok});
  MeterFormat f;
  f.at = read.at;
  f.unit = EnergyUnitFor(values.Parameter(kEnergyUnitParameter));
  f.volume = values.Parameter(kVolumeArchiveParameter) > 0.5;  // as the archive reports take it
  ComputeColumnFormat(values, f.format);
  const std::optional<ParameterRead> day = Find(read, kReportingDayParameter);
  if (day && day->ok && std::isfinite(day->value)) f.reportingDay = static_cast<int>(std::trunc(day->value));
  for (std::size_t i = 0; i < kFormatParameters.size(); ++i) f.rests[i] = values.Parameter(kFormatParameters[i]);
  return f;
}

FormatChoice ChooseFormat(const std::vector<IdentificationRecord>& reads, const std::string& from, const std::string& to) {
  FormatChoice choice;
  for (const IdentificationRecord& read : reads) {
    // Text comparison follows time because the timestamps are fixed width with the largest unit
    // first.
    if (read.at > to) {
      if (choice.format || !GoodIdentification(read)) continue;
      choice.format = FormatOf(read);
      choice.afterPeriod = true;
      break;
    }
    if (!GoodIdentification(read)) continue;
    MeterFormat next = FormatOf(read);
    // A read at or before the start only sets the baseline. With 50 before the period and 5000
    // inside it, the change is noted at the later read.
    if (choice.format && read.at > from) {
      std::string what;
      for (std::size_t i = 0; i < kFormatParameters.size(); ++i) {
        const double was = choice.format->rests[i], is = next.rests[i];
        // NaN never equals itself, so without the second test an unchanged NaN would count as a
        // change.
        if (was == is || (std::isnan(was) && std::isnan(is))) continue;
        what += (what.empty() ? "" : ", ") + std::string(kChangeParameter) + std::to_string(kFormatParameters[i]) +
                ": " + Shortest(was) + kChangeArrow + Shortest(is);
      }
      if (!what.empty()) choice.changes.push_back({read.at, what});
    }
    choice.format = std::move(next);
  }
  return choice;
}

}  // namespace talvik
