#include "stored_month.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "cp1251.h"
#include "history_export.h"
#include "own_files.h"
#include "store_queries.h"
#include "system_error_text.h"

namespace talvik::summary {

namespace {

const char kCannotWrite[] = "не удалось записать %1: %2";
const char kWriteFailed[] = "ошибка записи";

RecordStamp Day(int year, int month, int day) { return RecordStamp{year, month, day, 23}; }

void Later(std::string& last, const std::string& readAt) {
  if (readAt > last) last = readAt;  // "YYYY-MM-DD hh:mm:ss" sorts as time
}

PcDateTime DayStart(int year, int month, int day) { return PcDateTime{year, month, day, 0, 0, 0}; }

// What of the month needs a person, from the meter's stored days and its last clock.
void AddAttention(const MeterMonth& m, const std::vector<HistoryRecord>& days, const StoredClock* clock, int year,
                  int month, int clockToleranceMin, std::vector<AttentionItem>& items) {
  const auto add = [&](AttentionKind kind, std::string what, const PcDateTime& since) {
    items.push_back(AttentionItem{0, m.node, m.serial, kind, std::move(what), since});
  };
  int failedOrMissing = 0;
  int firstBad = 0;
  for (std::size_t d = 0; d < m.days.size(); ++d) {
    const bool bad = !m.days[d] || !Complete(*m.days[d]);
    if (!bad) continue;
    ++failedOrMissing;
    if (firstBad == 0) firstBad = static_cast<int>(d) + 1;
  }
  if (days.empty())
    add(AttentionKind::NoAnswer, NoDailyRecordsText(), DayStart(year, month, 1));
  else if (failedOrMissing > 0)
    add(AttentionKind::FailedValues, FailedDaysText(failedOrMissing), DayStart(year, month, firstBad));
  if (clock != nullptr && clock->meter.ok && ClockOff(clock->meter, clock->pc, clockToleranceMin))
    add(AttentionKind::Clock, ClockOffText(clock->meter, clock->pc), clock->pc);
  std::uint32_t word = 0;
  int records = 0;
  PcDateTime since;
  for (const HistoryRecord& r : days) {
    if (!r.wordRead || !r.record.wordOk || r.record.word == 0) continue;
    if (records++ == 0) since = DayStart(r.stamp.year, r.stamp.month, r.stamp.day);
    word |= r.record.word;
  }
  if (records > 0) add(AttentionKind::Abnormal, AbnormalItemText(kInDailyArchive, word, records), since);
}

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

StoredMonth GatherMonth(ReadingStore& store, int year, int mon, int clockToleranceMin) {
  StoredMonth out;
  const int days = DaysInMonth(year, mon);
  const int prevYear = mon == 1 ? year - 1 : year, prevMonth = mon == 1 ? 12 : mon - 1;
  const RecordStamp startDay = Day(prevYear, prevMonth, DaysInMonth(prevYear, prevMonth));
  const RecordStamp endDay = Day(year, mon, days);

  const StoreRows<StoredMeter> meters = StoredMeters(store);
  if (!meters.error.isEmpty()) return {{}, {}, meters.error};
  for (const StoredMeter& meter : meters.rows) {
    MeterMonth m;
    m.node = meter.node;
    m.serial = meter.serial;
    const auto identification = LastIdentification(store, meter.serial);
    if (!identification.error.isEmpty()) return {{}, {}, identification.error};
    const HistoryHeading heading = HeadingFromIdentification(identification.rows);
    m.unit = heading.unit;
    m.volume = heading.volume;
    m.format = heading.format;
    m.days.assign(static_cast<std::size_t>(days), std::nullopt);
    const auto records = StoredRecords(store, meter.serial, ArchiveKind::Daily, Day(year, mon, 1), endDay);
    if (!records.error.isEmpty()) return {{}, {}, records.error};
    for (const HistoryRecord& r : records.rows) {
      if (r.stamp.day < 1 || r.stamp.day > days) continue;
      ArchiveRecord day = r.record;
      if (!r.wordRead) day.wordOk = true;  // the hourly job's day record has no word: none failed
      m.days[static_cast<std::size_t>(r.stamp.day - 1)] = day;
      if (Complete(day)) Later(m.lastRead, r.readAt);
    }
    const auto snapshots = StoredSnapshots(store, meter.serial, startDay, endDay);
    if (!snapshots.error.isEmpty()) return {{}, {}, snapshots.error};
    for (const HistorySnapshot& s : snapshots.rows) {
      if (s.day == startDay) m.start = s.snapshot;
      if (s.day == endDay) m.end = s.snapshot;
      if (Complete(s.snapshot)) Later(m.lastRead, s.readAt);
    }
    const auto clock = LastMeterClock(store, meter.serial);
    if (!clock.error.isEmpty()) return {{}, {}, clock.error};
    AddAttention(m, records.rows, clock.rows.empty() ? nullptr : &clock.rows.front(), year, mon, clockToleranceMin,
                 out.attention);
    out.meters.push_back(std::move(m));
  }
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
    if (!Figures(m, divisor).complete) return true;
  return false;
}

}  // namespace talvik::summary
