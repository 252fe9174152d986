#pragma once
// The identification of the meter at each connection (Button2): reads the
// parameters the other jobs depend on, names and creates the report file set
// after the serial number and the PC's time, and sets the column formats.
#include <array>
#include <cstdint>
#include <string>

#include <array>

#include "column_format.h"
#include "job_host.h"
#include "job_result.h"
#include "meter_link.h"
#include "meter_parameters.h"
#include "meter_values.h"
#include "report_file_set.h"

namespace talvik {

// One read of the identification and where the progress bar then stands.
struct IdentificationRead {
  std::uint8_t parameter;
  int progress;  // kNoIdentificationProgress: the bar stays
};
inline constexpr int kNoIdentificationProgress = -1;

// The parameters every identification reads, in this order, one exchange
// each: serial number, reporting day, energy unit, volume archive, maximum flows.
inline constexpr std::array<IdentificationRead, 8> kIdentificationParameters{{
    {kSerialNumberParameter, 10},
    {kReportingDayParameter, 15},
    {kEnergyUnitParameter, kNoIdentificationProgress},
    {kVolumeArchiveParameter, 20},
    {kMaximumFlowParameters[0], 25},
    {kMaximumFlowParameters[1], 50},
    {kMaximumFlowParameters[2], 75},
    {kMaximumFlowParameters[3], 100},
}};
inline constexpr int kIdentificationReads = static_cast<int>(kIdentificationParameters.size());

struct IdentificationState {
  std::int32_t count = 0;   // identifications that created a report file set
  std::string timeStamp;    // Edit3: "YYYY_MM_DD_hh_mm"
  std::string baseName;     // Edit2: serial number, "D", time stamp
  // The meter on the line as an identification since Start (the window) or
  // for this node (talvarc-cli) read its serial; the store files the jobs
  // under it. Whoever starts another line or node clears it.
  bool serialKnown = false;
  double serialEntry = 0.0;
};

// The energy unit that entry 9 names: 0 gigajoules, anything else gigacalories.
EnergyUnit EnergyUnitFor(double entry9);
// "YYYY_MM_DD_hh_mm" of a PC time; seconds are not used.
std::string IdentificationTimeStamp(const PcDateTime& t);
// Entry 0 rounded half to even, as a signed 32-bit decimal without padding.
std::string SerialNumberText(double entry0);

// The opening of both parameter jobs: "Считывание параметров" as the job
// status, the failure flag cleared, Label1 "n=" and the count, Memo1 "OK="
// and the last receive result.
void BeginParameterJob(MeterLink& link, const IdentificationState& state, JobHost& host);
// "Параметры записаны": the end status of both parameter jobs.
extern const std::string kParametersWritten;

// When all eight reads succeed it creates the report file set and ends as
// "Параметры записаны"; otherwise the set of an earlier identification stays
// in use and it ends as "Параметры не считаны". Throws ReportFileError when
// the files cannot be created; the job then ends before counting, the final
// status and the column formats. The result counts the reads that used up
// their attempts and those found wrong afterwards (a line's echo taken for
// the answer).
JobResult RunIdentificationJob(MeterLink& link, MeterValueTable& values, EnergyUnit& unit, ColumnFormat& format,
                               IdentificationState& state, ReportFileSet& files, JobHost& host);

}  // namespace talvik
