#include "identification_job.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "exchange.h"
#include "text_format.h"

namespace talvik {

const std::string kParametersWritten = "Параметры записаны";

namespace {

const std::string kReadingParameters = "Считывание параметров";
const std::string kParametersNotRead = "Параметры не считаны";
const std::string kGigacalories = "Гкал";
const std::string kGigajoules = " Гдж";

}  // namespace

EnergyUnit EnergyUnitFor(double entry9) {
  return EnergyUnit{(entry9 != 0.0 && !std::isnan(entry9)) ? kGigacalories : kGigajoules};
}

std::string IdentificationTimeStamp(const PcDateTime& t) {
  return std::to_string(t.year) + "_" + FormatInt2(t.month) + "_" + FormatInt2(t.day) + "_" + FormatInt2(t.hour) + "_" +
         FormatInt2(t.minute);
}

std::string SerialNumberText(double entry0) {
  // The meter never sends a NaN serial number on purpose; it names no file
  // better than 0 would, and a conversion of NaN to an integer is undefined.
  if (std::isnan(entry0)) return "0";
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(entry0);
  std::fesetround(saved);
  // Entry 0 is at most 1000000 (the parameter limit) but may be very
  // negative; out-of-range values keep to the nearest 32-bit end.
  using Limits = std::numeric_limits<std::int32_t>;
  std::int32_t serial = 0;
  if (rounded < static_cast<double>(Limits::min())) {
    serial = Limits::min();
  } else if (rounded > static_cast<double>(Limits::max())) {
    serial = Limits::max();
  } else {
    serial = static_cast<std::int32_t>(rounded);
  }
  return std::to_string(serial);
}

void BeginParameterJob(MeterLink& link, const IdentificationState& state, JobHost& host) {
  host.SetJobStatus(kReadingParameters);
  link.session.failureFlag = 0;
  host.SetCountText("n=" + std::to_string(state.count));
  host.AppendDebugLine("OK=" + std::to_string(link.session.lastReceiveResult));
}

JobResult RunIdentificationJob(MeterLink& link, MeterValueTable& values, EnergyUnit& unit, ColumnFormat& format,
                               IdentificationState& state, ReportFileSet& files, JobHost& host) {
  state.timeStamp = IdentificationTimeStamp(host.Now());
  host.SetTimeStampText(state.timeStamp);
  host.SetDialStatus(kReadingParameters);
  BeginParameterJob(link, state, host);

  int failures = 0;
  const std::int32_t echoesBefore = link.session.echo.echoesTaken;
  for (const IdentificationRead& read : kIdentificationParameters) {
    values.StoreParameter(read.parameter, ReadParameter(link, read.parameter));
    failures += values.ok[static_cast<std::size_t>(MeterValueTable::kParameterBase + read.parameter)] ? 0 : 1;
    if (read.parameter == kEnergyUnitParameter) {
      const double v = values.Parameter(kEnergyUnitParameter);
      unit = EnergyUnitFor(v);
    }
    if (read.progress != kNoIdentificationProgress) host.SetProgress(read.progress);
  }

  // The flag, cleared at the start, also holds a read found wrong only
  // later (a line echo taken for its answer, seen at the next exchange):
  // its ok mark stays, so it is counted apart.
  failures += link.session.echo.echoesTaken - echoesBefore;
  const bool allRead = link.session.failureFlag == 0;
  state.serialKnown = values.ok[static_cast<std::size_t>(MeterValueTable::kParameterBase + kSerialNumberParameter)];
  state.serialEntry = values.Parameter(kSerialNumberParameter);
  if (allRead) {
    state.baseName = SerialNumberText(values.Parameter(kSerialNumberParameter)) + "D" + state.timeStamp;
    host.SetBaseNameText(state.baseName);
    // Another program's reports of this meter and minute keep their files; ours get the next free name.
    const std::string own = files.Create(state.baseName);
    if (own != state.baseName) {
      state.baseName = own;
      host.SetBaseNameText(own);
    }
    ++state.count;
  }

  host.SetJobStatus(allRead ? kParametersWritten : kParametersNotRead);
  host.EnableHangUp();
  ComputeColumnFormat(values, format);
  return JobResult{failures, 0};
}

}  // namespace talvik
