#pragma once
// What --json prints for each job: one object with the job's name, the
// meter's serial number, the stamps and values read, the failed exchanges
// and the report files written.
#include <QJsonObject>

#include <map>
#include <string>
#include <vector>

#include "calendar.h"
#include "talvarc_state.h"

namespace talvik::poll {

enum class CliJobKind { Identification, Params, Current, Hourly, Daily, Monthly, SetClock };

struct JobOutcome {
  CliJobKind kind;
  int failures = 0;
  std::vector<std::string> files;  // names of the report files written
  PcDateTime date;                 // the day or month of an archive, the time set
  // The hourly job's 24 records as they stood once read: the day record
  // then takes the slot of its day number, one of the hours' slots.
  std::vector<ArchiveRecord> hours;
};

// The job's name in --json and in the summary.
const char* JobName(CliJobKind kind);
// A message as a --json string: without the line end (or blanks) the same
// text ends with on stderr.
QString JsonText(const std::string& message);
QJsonObject JobRecord(const JobOutcome& outcome, const TalvarcState& state, const std::map<Quantity, std::string>& shown);

}  // namespace talvik::poll
