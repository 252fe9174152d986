/*
 * Builds the JSON object that --json prints for one finished job. JobRecord is the entry: it
 * passes an empty stamps array to Values, which switches on the job kind, returns that kind's
 * readings and appends the times they belong to. JobRecord then wraps both with the job's name,
 * the serial number, the failures and the files. No exchange happens here: the numbers are those
 * the state holds at the call, so it has to come before another job changes that state.
 */
#include "job_records.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cstdio>

#include "archive_plans.h"
#include "chart_series.h"
#include "current_values_job.h"
#include "identification_job.h"
#include "meter_parameters.h"
#include "parameter_report_job.h"
#include "report_parts.h"

namespace talvik::cli {

namespace {

struct JobNameRow {
  CliJobKind kind;
  const char* name;
};
// The size is written out, so a new CliJobKind needs both a row and a larger count. A kind without
// a row comes out of JobName as an empty string.
constexpr std::array<JobNameRow, 7> kJobNames{{
    {CliJobKind::Identification, "identification"},
    {CliJobKind::Params, "params"},
    {CliJobKind::Current, "current"},
    {CliJobKind::Hourly, "hourly"},
    {CliJobKind::Daily, "daily"},
    {CliJobKind::Monthly, "monthly"},
    {CliJobKind::SetClock, "set-clock"},
}};

// The minutes are fixed at 00, as archive records are stamped to the hour: 2024, 3, 5, 7 gives
// "2024-03-05 07:00". The zero padding makes stamps sort by time as plain text.
QString StampText(int year, int month, int day, int hour) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00", year, month, day, hour);
  return QString::fromLatin1(text);
}

// A record's 17 report cells by their report names, each with its unit and
// whether its exchange succeeded; the value as the report prints it (its
// decimals, its scaling), null where the report leaves the cell empty.
QJsonObject Record(const ArchiveRecord& r, const TalvarcState& s, const QString& stamp, const char* slotName,
                   int slot) {
  // Decides which of the two sets of column names and units the record gets; it depends on the
  // meter's values, not on the record.
  const bool volume = archive_report::IsVolumeArchive(s.values);
  // A point whatever decimal separator the PC uses, so the output does not vary with the locale.
  const std::array<ChartCell, kChartCellCount> cells = ChartRowCells(r, s.columns, '.');
  QJsonObject values;
  for (int c = 0; c < kChartCellCount; ++c) {
    const ChartCell& cell = cells[static_cast<std::size_t>(c)];
    const ArchiveColumn& column = kArchiveColumns[static_cast<std::size_t>(c)];
    // Cells are keyed by name, so the names of one set must be distinct: a repeated one would
    // replace the earlier cell. QJsonObject sorts its keys, so the printed order is not that of
    // the columns.
    values[QString::fromUtf8(volume ? column.volumeName : column.massName)] = QJsonObject{
        {QStringLiteral("value"), cell.drawn ? QJsonValue(cell.value) : QJsonValue()},
        {QStringLiteral("unit"),
         QString::fromStdString(ColumnUnitText(column.unit, volume, s.energyUnit.text))},
        {QStringLiteral("ok"), cell.drawn}};
  }
  return QJsonObject{{QString::fromLatin1(slotName), slot}, {QStringLiteral("stamp"), stamp},
                     {QStringLiteral("values"), values},
                     {QStringLiteral("word"), static_cast<double>(r.word)}, {QStringLiteral("wordOk"), r.wordOk}};
}

QJsonArray Snapshot(const IntegratorSnapshot& s) {
  QJsonArray items;
  for (double v : s.items) items.append(v);
  return items;
}

// The caller must keep base + count within the table; nothing is checked here.
QJsonArray Entries(const MeterValueTable& values, int base, int count) {
  QJsonArray a;
  for (int i = 0; i < count; ++i) a.append(values.entries[static_cast<std::size_t>(base + i)]);
  return a;
}

// Returns the "values" part for the job's kind and appends to stamps as a side effect.
// Identification, params and current leave stamps empty, as they belong to no archive time.
QJsonValue Values(const JobOutcome& o, const TalvarcState& s, const std::map<Quantity, std::string>& shown,
                  QJsonArray& stamps) {
  const PcDateTime& d = o.date;
  switch (o.kind) {
    case CliJobKind::Identification: {
      QJsonObject parameters;
      for (const IdentificationRead& read : kIdentificationParameters)
        parameters[QString::number(read.parameter)] = s.values.Parameter(read.parameter);
      return QJsonObject{{QStringLiteral("parameters"), parameters},
                         {QStringLiteral("energyUnit"), QString::fromStdString(s.energyUnit.text).trimmed()},
                         {QStringLiteral("baseName"), QString::fromStdString(s.ident.baseName)}};
    }
    case CliJobKind::Params: {
      QJsonObject parameters;
      // The last parameter is included; JobRecord builds "ok" over the same range, so the two
      // objects have matching keys.
      for (int p = 0; p <= kLastReportedParameter; ++p) parameters[QString::number(p)] = s.values.Parameter(p);
      return parameters;
    }
    case CliJobKind::Current: {
      QJsonArray texts;  // in the order of the quantities, as the tabs show them
      for (const auto& [quantity, text] : shown) texts.append(QString::fromStdString(text));
      return QJsonObject{{QStringLiteral("current"), Entries(s.values, MeterValueTable::kCurrentBase, kCurrentValueCount)},
                         {QStringLiteral("counters"), Entries(s.values, MeterValueTable::kCounterBase, kCounterCount)},
                         {QStringLiteral("shown"), texts}};
    }
    case CliJobKind::Hourly: {
      QJsonArray hours;
      // The index is the hour: record 0 is stamped 00:00 of the picked date and record 23 is
      // stamped 23:00.
      for (std::size_t h = 0; h < o.hours.size(); ++h) {
        const QString stamp = StampText(d.year, d.month, d.day, static_cast<int>(h));
        stamps.append(stamp);
        hours.append(Record(o.hours[h], s, stamp, "hour", static_cast<int>(h)));
      }
      // The day record and its snapshot sit at the index of the day's number, the 5th at slot 5.
      // Its stamp goes into the record but not into stamps, which lists the hours.
      const auto daySlot = static_cast<std::size_t>(d.day);
      return QJsonObject{{QStringLiteral("hours"), hours},
                         {QStringLiteral("day"), Record(s.archives.records[daySlot], s,
                                                        StampText(d.year, d.month, d.day, kDayRecordHour), "day", d.day)},
                         {QStringLiteral("integrators"), Snapshot(s.archives.snapshots[daySlot])}};
    }
    case CliJobKind::Daily: {
      QJsonArray days;
      // Days and slots both count from 1, so February 2024 takes slots 1 to 29.
      const int n = DaysInMonth(d.year, d.month);
      for (int day = 1; day <= n; ++day) {
        const QString stamp = StampText(d.year, d.month, day, kDayRecordHour);
        stamps.append(stamp);
        days.append(Record(s.archives.records[static_cast<std::size_t>(day)], s, stamp, "day", day));
      }
      return QJsonObject{{QStringLiteral("days"), days}};
    }
    case CliJobKind::Monthly: {
      // The picked date gives the year and month; the day comes from the meter's values, which
      // must have been read by then.
      const int day = ReportingDay(s.values);
      const QString stamp = StampText(d.year, d.month, day, kDayRecordHour);
      stamps.append(stamp);
      return QJsonObject{{QStringLiteral("month"), Record(s.archives.records[kMonthRecordSlot], s, stamp, "day", day)}};
    }
    case CliJobKind::SetClock: {
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                    d.second);
      stamps.append(QString::fromLatin1(text));
      return QJsonObject{{QStringLiteral("set"), QString::fromLatin1(text)}};
    }
  }
  return {};
}

}  // namespace

const char* JobName(CliJobKind kind) {
  for (const JobNameRow& row : kJobNames)
    if (row.kind == kind) return row.name;
  return "";
}

QJsonObject JobRecord(const JobOutcome& outcome, const TalvarcState& state, const std::map<Quantity, std::string>& shown) {
  QJsonArray stamps;
  // Must run before the record is built, because it also fills stamps.
  const QJsonValue values = Values(outcome, state, shown, stamps);
  QJsonArray files;
  for (const std::string& f : outcome.files) files.append(QString::fromStdString(f));
  QJsonObject record{{QStringLiteral("job"), QString::fromLatin1(JobName(outcome.kind))},
                     {QStringLiteral("serial"), QString::fromStdString(SerialNumberText(state.values.Parameter(kSerialNumberParameter)))},
                     {QStringLiteral("stamps"), stamps},
                     {QStringLiteral("values"), values},
                     {QStringLiteral("failures"), outcome.failures},
                     {QStringLiteral("files"), files}};
  if (outcome.kind == CliJobKind::Params) {
    // Beside each value whether its exchange succeeded, as the archives' "ok".
    QJsonObject ok;
    // The flags share one table with the other values: parameter 3 has its flag at kParameterBase
    // + 3.
    for (int p = 0; p <= kLastReportedParameter; ++p)
      ok[QString::number(p)] = state.values.ok[static_cast<std::size_t>(MeterValueTable::kParameterBase + p)];
    record.insert(QStringLiteral("ok"), ok);
  }
  return record;
}

}  // namespace talvik::cli
