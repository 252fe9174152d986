/*
 * Gathers what a finished job left in the shared state into one JobReadings. CollectJobReadings
 * first copies the serial, the line and the times, then picks by job which values, records and
 * snapshots belong to it and passes them to the Add helpers. Those append to the result, add up
 * its failures and mark records and snapshots provisional through PeriodOpenAt. That test needs
 * the start time, so r.started must be set before a record or snapshot is added.
 */
#include "job_readings.h"

#include <array>
#include <cstdio>

#include "archive_plans.h"
#include "current_values_job.h"
#include "identification_job.h"
#include "meter_clock.h"
#include "parameter_report_job.h"

namespace talvik {

namespace {

struct JobNameRow {
  StoredJob job;
  const char* name;
};
constexpr std::array<JobNameRow, 7> kJobNames{{
    {StoredJob::None, ""},
    {StoredJob::Identification, "identification"},
    {StoredJob::Parameters, "parameters"},
    {StoredJob::Current, "current"},
    {StoredJob::Hourly, "hourly"},
    {StoredJob::Daily, "daily"},
    {StoredJob::Monthly, "monthly"},
}};

struct KindNameRow {
  ArchiveKind kind;
  const char* name;
};
constexpr std::array<KindNameRow, 4> kKindNames{{
    {ArchiveKind::Hourly, "hourly"},
    {ArchiveKind::Daily, "daily"},
    {ArchiveKind::Monthly, "monthly"},
    {ArchiveKind::Integrators, "integrators"},
}};

// The banks share one entries array, so base finds the bank while the stored index stays relative
// to it: counter 3 is read at kCounterBase + 3 and stored as 3. Failed values are stored too, with
// ok false, and counted.
void AddValues(JobReadings& r, const MeterValueTable& t, ValueBank bank, int base, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    const auto e = static_cast<std::size_t>(base + i);
    r.values.push_back({bank, i, t.entries[e], t.ok[e]});
    r.failures += t.ok[e] ? 0 : 1;
  }
}

// Nothing unfinished is final: a period still open when the job began (by
// the PC's clock; the archive jobs do not read the meter's) is provisional.
void AddRecord(JobReadings& r, ArchiveKind kind, RecordStamp stamp, const ArchiveRecord& record, bool withWord) {
  r.records.push_back({kind, stamp, record, withWord, PeriodOpenAt(kind, stamp, r.started)});
  r.failures += record.failedExchanges;
}

void AddSnapshot(JobReadings& r, RecordStamp day, const IntegratorSnapshot& s) {
  r.snapshots.push_back({day, s, PeriodOpenAt(ArchiveKind::Integrators, day, r.started)});
  r.failures += s.failedExchanges;
}

// ArchiveMonth holds a two-digit year, so 26 becomes 2026.
RecordStamp DayOf(const ArchiveMonth& m, int day) { return RecordStamp{2000 + m.yy, m.month, day, kDayRecordHour}; }

}  // namespace

const char* StoredJobName(StoredJob job) {
  for (const JobNameRow& row : kJobNames)
    if (row.job == job) return row.name;
  // A kind absent from the table gives an empty string, never a null pointer.
  return "";
}

const char* StoredKindName(ArchiveKind kind) {
  for (const KindNameRow& row : kKindNames)
    if (row.kind == kind) return row.name;
  return "";
}

// Zero padding gives in-range stamps a fixed width, so their text sorts in time order and DayText
// can cut the date off as the first 10 characters.
std::string RecordStamp::Text() const {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00", year, month, day, hour);
  return text;
}

// Steps to the first hour after the period and compares it with `at`. For the hourly stamp
// 2026-12-31 23, h becomes 24 and wraps to 0, the day runs past 31 and the month past 12, giving
// 2027-01-01 00: open at 23:59, closed from midnight on.
bool PeriodOpenAt(ArchiveKind kind, const RecordStamp& stamp, const PcDateTime& at) {
  // The first moment after the period, as (year, month, day, hour).
  int y = stamp.year, m = stamp.month, d = stamp.day, h = 0;
  const auto nextDay = [&] {
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  };
  switch (kind) {
    case ArchiveKind::Hourly:
      h = stamp.hour + 1;
      if (h == 24) h = 0, nextDay();
      break;
    case ArchiveKind::Daily:
    case ArchiveKind::Integrators: nextDay(); break;
    case ArchiveKind::Monthly:
      // The stamp holds the reporting day, but the period is the calendar month, so its end is the
      // 1st of the next one.
      d = 1;
      if (++m > 12) m = 1, ++y;
      break;
  }
  // Packs the four parts into one number in time order: 2026-12-01 05 becomes 2026120105. 100LL
  // makes the arithmetic 64-bit. Minutes can be left out because periods end on a full hour.
  const auto key = [](int a, int b, int c, int e) { return ((a * 100LL + b) * 100 + c) * 100 + e; };
  return key(at.year, at.month, at.day, at.hour) < key(y, m, d, h);
}

std::string RecordStamp::DayText() const { return Text().substr(0, 10); }

std::string PcTimeText(const PcDateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::string MeterClockText(const ClockReading& clock) { return PcTimeText(MeterClockTime(clock)); }

JobReadings CollectJobReadings(StoredJob job, const TalvarcState& s, const JobCircumstances& when) {
  JobReadings r;
  r.job = job;
  r.serialEntry = s.ident.serialEntry;
  r.serialOk = s.ident.serialKnown;
  r.serial = SerialNumberText(r.serialEntry);
  r.line = when.line;
  r.node = when.node;
  r.started = when.started;
  r.ended = when.ended;
  r.picked = when.picked;
  const PcDateTime& p = when.picked;
  const ArchiveStore& a = s.archives;
  switch (job) {
    case StoredJob::None: break;
    case StoredJob::Identification:
      for (const IdentificationRead& read : kIdentificationParameters) {
        const std::uint8_t n = read.parameter;
        r.values.push_back({ValueBank::Parameter, n, s.values.Parameter(n), s.values.ok[n]});
        r.failures += s.values.ok[n] ? 0 : 1;
      }
      break;
    case StoredJob::Parameters:
      // The job stops at its first failed read; the entries after it were
      // not read by it and are not its readings.
      for (int i = 0; i <= kLastReportedParameter; ++i) {
        // Added one at a time so that the failed entry itself is still stored and counted before
        // the loop ends.
        AddValues(r, s.values, ValueBank::Parameter, MeterValueTable::kParameterBase, i, 1);
        if (!s.values.ok[static_cast<std::size_t>(i)]) break;
      }
      break;
    case StoredJob::Current:
      AddValues(r, s.values, ValueBank::Current, MeterValueTable::kCurrentBase, 0, kCurrentValueCount);
      AddValues(r, s.values, ValueBank::Counter, MeterValueTable::kCounterBase, 0, kCounterCount);
      r.clockRead = true;
      r.clock = s.values.clock;
      r.failures += r.clock.ok ? 0 : 1;
      break;
    case StoredJob::Hourly: {
      for (int h = 0; h < ArchiveStore::kHourCount; ++h)
        AddRecord(r, ArchiveKind::Hourly, {p.year, p.month, p.day, h}, a.printedHours[static_cast<std::size_t>(h)],
                  true);
      const RecordStamp day{p.year, p.month, p.day, kDayRecordHour};
      // The day record comes without its word; false makes the store write NULL for it instead of
      // a failed read.
      AddRecord(r, ArchiveKind::Daily, day, a.records[static_cast<std::size_t>(p.day)], false);
      AddSnapshot(r, day, a.snapshots[static_cast<std::size_t>(p.day)]);
      break;
    }
    case StoredJob::Daily: {
      // Made from the job's start time, not the present, so the dates do not shift when the job
      // runs past midnight.
      const DailyPlan plan = MakeDailyPlan(p, when.started);
      for (int d = 1; d <= plan.month.days; ++d)
        AddRecord(r, ArchiveKind::Daily, DayOf(plan.month, d), a.records[static_cast<std::size_t>(d)], true);
      AddSnapshot(r, DayOf(plan.endMonth, plan.endDay), a.printedEnd);
      AddSnapshot(r, DayOf(plan.previous, plan.previous.days),
                  a.snapshots[static_cast<std::size_t>(plan.previous.days)]);
      break;
    }
    case StoredJob::Monthly:
      // The reporting day comes from the parameter values in the state, so it decides the stamp
      // the record is stored under.
      AddRecord(r, ArchiveKind::Monthly, {p.year, p.month, ReportingDay(s.values), kDayRecordHour},
                a.records[kMonthRecordSlot], true);
      break;
  }
  return r;
}

}  // namespace talvik
