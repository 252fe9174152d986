#pragma once
// What one job read, taken from the state pieces it filled, ready to be
// stored: the values with their ok marks, the meter's clock, the archive
// records and snapshots under the date they belong to. Plain C++.
#include <string>
#include <vector>

#include "archive_store.h"
#include "calendar.h"
#include "exchange.h"
#include "talvarc_state.h"

namespace talvik {

// The jobs whose readings are stored; None for the rest (clock set, dump).
enum class StoredJob { None, Identification, Parameters, Current, Hourly, Daily, Monthly };

// The job's name in the store, e.g. "hourly".
const char* StoredJobName(StoredJob job);
// The archive kind's name in the store's records, e.g. "daily".
const char* StoredKindName(ArchiveKind kind);

// Banks of MeterValueTable, as the store numbers them.
enum class ValueBank { Parameter = 0, Current = 1, Counter = 2 };

struct StoredValue {
  ValueBank bank = ValueBank::Parameter;
  int index = 0;
  double value = 0.0;
  bool ok = false;
};

// The hour of an hourly record, 23 for the others; the day as the meter
// addresses it (the monthly record at the reporting day).
struct RecordStamp {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 23;
  std::string Text() const;  // "YYYY-MM-DD hh:00"
  std::string DayText() const;  // "YYYY-MM-DD"
  auto operator<=>(const RecordStamp&) const = default;
};

struct StoredRecord {
  ArchiveKind kind = ArchiveKind::Hourly;
  RecordStamp stamp;
  ArchiveRecord record;
  bool withWord = true;  // the hourly job's day record is read without its word
  bool provisional = false;  // its period had not ended when the job began
};

struct StoredSnapshot {
  RecordStamp day;  // hour 23
  IntegratorSnapshot snapshot;
  bool provisional = false;  // its day had not ended when the job began
};

struct JobReadings {
  StoredJob job = StoredJob::None;
  double serialEntry = 0.0;  // entry 0 as the identification since Start or for this node read it
  bool serialOk = false;     // false: no such identification, nothing to file the job under
  std::string serial;        // as the report names it
  std::string line;          // "COM1", a device, "GSM <phone>"
  std::string node;          // the node's name, or empty
  PcDateTime started;
  PcDateTime ended;
  PcDateTime picked;
  std::vector<StoredValue> values;
  bool clockRead = false;
  ClockReading clock;
  std::vector<StoredRecord> records;
  std::vector<StoredSnapshot> snapshots;
  int failures = 0;          // values whose exchange used up its attempts
};

// Where and when the job ran, from its runner.
struct JobCircumstances {
  std::string line;
  std::string node;
  PcDateTime started;  // host.Now() before the job
  PcDateTime picked;   // host.PickedDate() before the job
  PcDateTime ended;    // host.Now() after it
};

// The readings the job left in the state. Only meaningful after the job
// ended normally: its plan then filled every slot named here.
JobReadings CollectJobReadings(StoredJob job, const TalvarcState& state, const JobCircumstances& when);

// Whether the period of a record (an hour; a day, whose snapshot is taken at
// its end; the calendar month of a monthly record) had not ended at `at`.
bool PeriodOpenAt(ArchiveKind kind, const RecordStamp& stamp, const PcDateTime& at);

// "YYYY-MM-DD hh:mm:ss".
std::string PcTimeText(const PcDateTime& t);
// The meter's clock stamp as "YYYY-MM-DD hh:mm:ss".
std::string MeterClockText(const ClockReading& clock);

}  // namespace talvik
