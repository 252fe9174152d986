#include "stored_month.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>

#include "archive_plans.h"
#include "cp1251.h"
#include "history_export.h"
#include "own_files.h"
#include "round_outcomes.h"
#include "utf8_cut.h"
#include "month_rules.h"
#include "store_queries.h"
#include "system_error_text.h"

namespace talvik::summary {

namespace {

const char kCannotWrite[] = "не удалось записать %1: %2";
const char kWriteFailed[] = "ошибка записи";
const char kRoundNodeFailed[] = "не считан в обходе \"%1\" (неудачных попыток: %2)";
constexpr std::size_t kReasonBytes = 200;

std::string RoundNodeFailedText(const FailedRoundNode& n) {
  std::string text = QString::fromUtf8(kRoundNodeFailed).arg(QString::fromStdString(n.round)).arg(n.failures).toStdString();
  const std::string reason = InlineClause(n.lastError, kReasonBytes);
  return reason.empty() ? text : text + ": " + reason;
}

RecordStamp DayStamp(const PcDateTime& d) { return RecordStamp{d.year, d.month, d.day, 23}; }

void Later(std::string& last, const std::string& readAt) {
  if (readAt > last) last = readAt;  // "YYYY-MM-DD hh:mm:ss" sorts as time
}

// A day and a time as numbers that sort as their texts "YYYY-MM-DD hh:mm:ss" do.
long long DayKey(int year, int month, int day) { return (year * 100LL + month) * 100 + day; }
long long DayKey(const RecordStamp& s) { return DayKey(s.year, s.month, s.day); }
long long TimeKey(const PcDateTime& t) {
  return ((DayKey(t.year, t.month, t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

std::string DayBegins(const PcDateTime& d) { return StampText(PcDateTime{d.year, d.month, d.day, 0, 0, 0}); }
std::string DayEnds(const PcDateTime& d) { return StampText(PcDateTime{d.year, d.month, d.day, 23, 59, 59}); }

// Whole or nothing: a file half written is never left under its name.
QString WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  // The part file is this program's alone (two summaries made at once
  // never write into one file); the whole file then replaces the month's
  // older summary under its name.
  static std::atomic<int> parts{0};
  const std::filesystem::path part = path.string() + ".part-" + std::to_string(QCoreApplication::applicationPid()) +
                                     "-" + std::to_string(++parts);
  const QString shown = QString::fromStdString(path.string());
  {
    bool taken = false;
    std::FILE* out = OpenOwnFile(part, taken);
    const bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                    std::fflush(out) == 0;
    if (out != nullptr) std::fclose(out);
    if (!ok) {
      std::error_code ignored;
      if (out != nullptr) std::filesystem::remove(part, ignored);
      ForgetOwnFile(part);
      return QString::fromUtf8(kCannotWrite).arg(shown, QString::fromUtf8(kWriteFailed));
    }
  }
  ForgetOwnFile(part);
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    const QString why = QString::fromStdString(SystemErrorText(ec));
    std::filesystem::remove(part, ec);
    return QString::fromUtf8(kCannotWrite).arg(shown, why);
  }
  return {};
}

}  // namespace

namespace {

// The rows a meter has in a fleet-wide answer, or none.
template <class T>
const std::vector<T>& Of(const RowsByMeter<T>& all, std::int64_t meter) {
  static const std::vector<T> none;
  const auto it = all.rows.find(meter);
  return it == all.rows.end() ? none : it->second;
}

// The daily records of a fleet's month are most of its rows: read in parts
// at once, each on a connection of its own (made and closed on its thread),
// while the store's connection reads the rest. A part that cannot have its
// connection is read on the store's.
constexpr std::size_t kRecordParts = 4;

std::vector<std::future<RowsByMeter<HistoryRecord>>> StartDailyRecords(const ReadingStore& store,
                                                                      const std::vector<StoredMeter>& meters,
                                                                      const RecordStamp& from, const RecordStamp& to) {
  std::vector<std::int64_t> ids;
  for (const StoredMeter& m : meters) ids.push_back(m.id);
  std::sort(ids.begin(), ids.end());
  std::vector<std::future<RowsByMeter<HistoryRecord>>> parts;
  const std::size_t each = (ids.size() + kRecordParts - 1) / kRecordParts;
  for (std::size_t at = 0; at < ids.size(); at += each) {
    const MeterIds part{ids[at], ids[std::min(at + each, ids.size()) - 1]};
    parts.push_back(std::async(std::launch::async, [location = store.Location(), from, to, part] {
      ReadingStore own(location);
      if (const QString why = own.Open(ReadingStore::OpenMode::ReadOnly); !why.isEmpty()) {
        RowsByMeter<HistoryRecord> none;
        none.error = why;
        return none;
      }
      return DailyCountersOfEveryMeter(own, from, to, part);
    }));
  }
  return parts;
}

RowsByMeter<HistoryRecord> JoinDailyRecords(ReadingStore& store, std::vector<std::future<RowsByMeter<HistoryRecord>>>& parts,
                                            const RecordStamp& from, const RecordStamp& to) {
  RowsByMeter<HistoryRecord> all;
  bool again = false;
  for (auto& part : parts) {
    RowsByMeter<HistoryRecord> rows = part.get();
    again = again || !rows.error.isEmpty();
    all.rows.merge(rows.rows);
  }
  return again ? DailyCountersOfEveryMeter(store, from, to) : all;
}

}  // namespace

StoredMonth GatherMonth(ReadingStore& store, int year, int mon, const MonthOptions& options) {
  StoredMonth out;
  const ArchiveMonth before = PreviousMonth(MonthOf(year, mon));
  const SummaryPeriod calendar = CalendarPeriod(year, mon);

  // Whether a value is final is the store's mark alone (read after its
  // period ended); its queries leave the provisional ones out. A handful of
  // queries for the whole fleet, each meter's rows then picked by its id.
  const StoreRows<StoredMeter> meters = StoredMeters(store);
  if (!meters.error.isEmpty()) return {{}, {}, meters.error};
  // Every identification the periods can need: the calendar month's, or
  // for reporting days from the month before's first day on (with the
  // latest good one before and the first good one after, as ChooseFormat takes them).
  const PcDateTime earliest = options.reportingDay ? PcDateTime{2000 + before.yy, before.month, 1, 0, 0, 0} : calendar.first;
  const auto identifications = StoredIdentificationsOfEveryMeter(store, DayBegins(earliest), DayEnds(calendar.last));
  if (!identifications.error.isEmpty()) return {{}, {}, identifications.error};

  // Each meter's period and format first: the queries below cover all periods at once.
  std::string first = StampText(calendar.first), last = StampText(calendar.last);
  PcDateTime firstDay = calendar.first, lastDay = calendar.last;
  for (const StoredMeter& meter : meters.rows) {
    MeterMonth m;
    m.node = meter.node;
    m.serial = meter.serial;
    const std::vector<IdentificationRecord>& reads = Of(identifications, meter.id);
    m.period = calendar;
    if (options.reportingDay) {
      const FormatChoice month = ChooseFormat(reads, DayBegins(calendar.first), DayEnds(calendar.last));
      if (month.format) m.period = ReportingPeriod(year, mon, month.format->reportingDay);
    }
    const FormatChoice choice = ChooseFormat(reads, DayBegins(m.period.first), DayEnds(m.period.last));
    m.identified = choice.format.has_value();
    if (choice.format) {
      m.unit = choice.format->unit;
      m.volume = choice.format->volume;
      m.format = choice.format->format;
      if (choice.afterPeriod) m.identifiedAfter = choice.format->at;
    }
    m.formatChanges = choice.changes;
    if (StampText(m.period.first) < first) first = StampText(m.period.first), firstDay = m.period.first;
    if (StampText(m.period.last) > last) last = StampText(m.period.last), lastDay = m.period.last;
    out.meters.push_back(std::move(m));
  }

  auto recordParts = StartDailyRecords(store, meters.rows, DayStamp(firstDay), DayStamp(lastDay));
  // Every part joined before any return: none outlives the gathering.
  struct Join {
    std::vector<std::future<RowsByMeter<HistoryRecord>>>& parts;
    ~Join() {
      for (auto& p : parts)
        if (p.valid()) p.wait();
    }
  } join{recordParts};
  // The snapshots opening and closing the periods whole; of the days from
  // the earliest opening to the latest closing only when a complete one was read.
  SummaryPeriod span = calendar;
  span.first = firstDay;
  span.last = lastDay;
  std::set<RecordStamp> edges;
  for (const MeterMonth& m : out.meters) edges.insert({DayStamp(OpeningDay(m.period)), DayStamp(m.period.last)});
  const auto snapshots = StoredSnapshotsOfEveryMeter(store, {edges.begin(), edges.end()});
  if (!snapshots.error.isEmpty()) return {{}, {}, snapshots.error};
  // One period for all (two periods never share both ends): only each meter's latest such read.
  const bool onePeriod = edges.size() <= 2;
  const auto snapshotReads =
      onePeriod ? LastCompleteSnapshotReadOfEveryMeter(store, DayStamp(OpeningDay(span)), DayStamp(lastDay))
                : CompleteSnapshotReadsOfEveryMeter(store, DayStamp(OpeningDay(span)), DayStamp(lastDay));
  if (!snapshotReads.error.isEmpty()) return {{}, {}, snapshotReads.error};
  // The monthly records closing the periods: at their last days, in this month.
  const auto monthly = StoredRecordsOfEveryMeter(store, ArchiveKind::Monthly, RecordStamp{year, mon, 1, 23},
                                                 DayStamp(lastDay));
  if (!monthly.error.isEmpty()) return {{}, {}, monthly.error};
  const auto clocks = MeterClocksOfEveryMeterBetween(store, DayBegins(firstDay), DayEnds(lastDay));
  if (!clocks.error.isEmpty()) return {{}, {}, clocks.error};
  const auto lastClocks = LastMeterClockOfEveryMeter(store);
  if (!lastClocks.error.isEmpty()) return {{}, {}, lastClocks.error};
  const auto clean = LastCleanJobOfEveryMeter(store);
  if (!clean.error.isEmpty()) return {{}, {}, clean.error};
  const auto records = JoinDailyRecords(store, recordParts, DayStamp(firstDay), DayStamp(lastDay));
  if (!records.error.isEmpty()) return {{}, {}, records.error};

  for (std::size_t i = 0; i < meters.rows.size(); ++i) {
    const std::int64_t id = meters.rows[i].id;
    MeterMonth& m = out.meters[i];
    // Days and times compared as numbers: a fleet's month is some 200,000 rows.
    std::vector<long long> days;
    for (const PcDateTime& d : PeriodDays(m.period)) days.push_back(DayKey(d.year, d.month, d.day));
    m.days.assign(days.size(), std::nullopt);
    for (const HistoryRecord& r : Of(records, id)) {
      const auto d = std::lower_bound(days.begin(), days.end(), DayKey(r.stamp));
      if (d == days.end() || *d != DayKey(r.stamp)) continue;
      ArchiveRecord day = r.record;
      if (!r.wordRead) day.wordOk = true;  // the hourly job's day record has no word: none failed
      m.days[static_cast<std::size_t>(d - days.begin())] = day;
      if (Complete(day)) Later(m.lastRead, r.readAt);
    }
    const long long opening = DayKey(DayStamp(OpeningDay(m.period))), closing = DayKey(DayStamp(m.period.last));
    for (const HistorySnapshot& s : Of(snapshots, id)) {
      if (DayKey(s.day) == opening) m.start = s.snapshot;
      if (DayKey(s.day) == closing) m.end = s.snapshot;
    }
    for (const CompleteSnapshotRead& s : Of(snapshotReads, id))
      if (onePeriod || (DayKey(s.day) >= opening && DayKey(s.day) <= closing)) Later(m.lastRead, s.readAt);
    for (const HistoryRecord& r : Of(monthly, id))
      if (DayKey(r.stamp) == closing) m.monthly = r.record;

    const long long from = TimeKey(PcDateTime{m.period.first.year, m.period.first.month, m.period.first.day, 0, 0, 0});
    const long long to = TimeKey(PcDateTime{m.period.last.year, m.period.last.month, m.period.last.day, 23, 59, 59});
    for (const StoredClock& c : Of(clocks, id))
      if (TimeKey(c.pc) >= from && TimeKey(c.pc) <= to) m.clocks.push_back({c.meter, c.pc});
    if (m.clocks.empty()) {
      const auto& lastClock = Of(lastClocks, id);
      if (!lastClock.empty() && TimeKey(lastClock.front().pc) > to)
        m.clockAfter = ClockSeen{lastClock.front().meter, lastClock.front().pc};
    }
    if (const auto& c = Of(clean, id); !c.empty()) m.lastCleanJob = c.front();
  }
  const CounterDivisor divisor;
  out.attention = MonthAttention(out.meters, divisor,
                                 RuleSettings{options.clockToleranceMin, options.notReadDays, options.now, options.separator});
  // The nodes the pollers' rounds of the month gave up on: no meter of the
  // store may stand for them, so they are named by node.
  const auto failed = FailedRoundNodes(store, DayBegins(PcDateTime{year, mon, 1, 0, 0, 0}),
                                       DayEnds(PcDateTime{year, mon, DaysInMonth(year, mon), 0, 0, 0}));
  if (!failed.error.isEmpty()) return {{}, {}, failed.error};
  for (const FailedRoundNode& n : failed.rows)
    out.attention.push_back({0, n.node, {}, AttentionKind::NodeNotRead,
                             RoundNodeFailedText(n), n.endedAt});
  return out;
}

WrittenSummary WriteSummary(const std::filesystem::path& directory, int year, int month,
                            const std::vector<MeterMonth>& meters, bool withCsv, char separator) {
  const CounterDivisor divisor;
  WrittenSummary out;
  std::string bytes;
  for (const std::string& line : SummaryLines(year, month, meters, divisor, separator)) {
    bytes += Cp1251(line) + "\r\n";
    out.lines += line + "\n";
  }
  out.text = directory / SummaryFileName(year, month, ".txt");
  out.error = WriteWhole(out.text, bytes);
  if (!out.error.isEmpty() || !withCsv) return out;
  out.csv = directory / SummaryFileName(year, month, ".csv");
  out.error = WriteWhole(out.csv, SummaryCsv(year, month, meters, divisor, separator));
  return out;
}

bool AnyIncomplete(const std::vector<MeterMonth>& meters) {
  const CounterDivisor divisor;
  for (const MeterMonth& m : meters)
    if (const MeterFigures f = Figures(m, divisor); !m.identified || !f.counted || !f.abnormalCounted) return true;
  return false;
}

}  // namespace talvik::summary
