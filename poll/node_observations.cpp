/*
 * Condenses the records of one hourly, daily or monthly job into at most one AbnormalSeen entry.
 * Hourly records come from the job's outcome, daily and monthly ones from the archive slots in the
 * state, so it must run before another job refills those slots.
 */
#include "node_observations.h"

#include <optional>

#include "archive_plans.h"

namespace talvik::poll {

namespace {

void Add(std::optional<AbnormalSeen>& seen, CliJobKind archive, const ArchiveRecord& r, const PcDateTime& stamp) {
  if (!r.wordOk || r.word == 0) return;
  // The first nonzero word sets the time. Words 0, 4 and 1 at hours 0, 1 and 2 give hour 1, word 5
  // and 2 records.
  if (!seen) seen = AbnormalSeen{archive, 0, stamp, 0};
  seen->word |= r.word;
  ++seen->records;
}

}  // namespace

void ObserveJob(const JobOutcome& o, const TalvarcState& s, NodeObservations& seen) {
  std::optional<AbnormalSeen> found;
  const PcDateTime& d = o.date;
  switch (o.kind) {
    case CliJobKind::Hourly:
      for (std::size_t h = 0; h < o.hours.size(); ++h)
        Add(found, o.kind, o.hours[h], PcDateTime{d.year, d.month, d.day, static_cast<int>(h), 0, 0});
      break;
    case CliJobKind::Daily:
      for (int day = 1; day <= DaysInMonth(d.year, d.month); ++day)
        Add(found, o.kind, s.archives.records[static_cast<std::size_t>(day)],
            PcDateTime{d.year, d.month, day, kDayRecordHour, 0, 0});
      break;
    case CliJobKind::Monthly:
      Add(found, o.kind, s.archives.records[kMonthRecordSlot],
          PcDateTime{d.year, d.month, ReportingDay(s.values), kDayRecordHour, 0, 0});
      break;
    default:
      break;
  }
  if (found) seen.abnormal.push_back(*found);
}

}  // namespace talvik::poll
