/*
 * Turns one finished job, and the meter state it left behind, into the JSON object printed for it.
 * JobRecord drives the work: Values picks by job kind which part of the state to render and
 * collects the time stamps on the way, and the small helpers above it build the single cells.
 * Numbers mostly pass through the report's own text and back, so they carry the report's decimals
 * and scaling. A value whose exchange failed becomes null with a false mark beside it. The state
 * is read in place, so a record has to be built before the next job overwrites it.
 */
#include "job_records.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "unit_texts.h"
#include "archive_plans.h"
#include "abnormal_flags.h"
#include "chart_series.h"
#include "current_readings.h"
#include "current_values_job.h"
#include "identification_job.h"
#include "meter_parameters.h"
#include "parameter_report_job.h"
#include "report_parts.h"
#include "text_format.h"

namespace talvik::poll {

namespace {

struct JobNameRow {
  CliJobKind kind;
  const char* name;
};
// These strings go into the output as they are, so a changed name changes what readers of the JSON
// must look for. The array size is written out and has to grow with the enum, as a kind without a
// row gets an empty name.
constexpr std::array<JobNameRow, 7> kJobNames{{
    {CliJobKind::Identification, "identification"},
    {CliJobKind::Params, "params"},
    {CliJobKind::Current, "current"},
    {CliJobKind::Hourly, "hourly"},
    {CliJobKind::Daily, "daily"},
    {CliJobKind::Monthly, "monthly"},
    {CliJobKind::SetClock, "set-clock"},
}};

// Archive records are stamped to the full hour, so the minutes are fixed text: 2024, 3, 5, 7 gives
// "2024-03-05 07:00".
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
  // The kind of archive decides both the column names used as keys and the units, so both follow
  // this one flag.
  const bool volume = archive_report::IsVolumeArchive(s.values);
  const std::array<ChartCell, kChartCellCount> cells = ChartRowCells(r, s.columns, '.');
  QJsonObject values;
  for (int c = 0; c < kChartCellCount; ++c) {
    // The cells and the column table are walked with the same index: cell c must belong to column
    // c, or values would go out under another column's name and unit.
    const ChartCell& cell = cells[static_cast<std::size_t>(c)];
    const ArchiveColumn& column = kArchiveColumns[static_cast<std::size_t>(c)];
    values[QString::fromUtf8(volume ? column.volumeName : column.massName)] = QJsonObject{
        {QStringLiteral("value"), cell.drawn ? QJsonValue(cell.value) : QJsonValue()},
        {QStringLiteral("unit"),
         QString::fromStdString(ColumnUnitText(column.unit, volume, s.energyUnit.text))},
        {QStringLiteral("ok"), cell.drawn}};
  }
  // slotName is the key under which the slot number stands, "hour" or "day". The word is given as
  // it stands, and wordOk beside it tells whether its read succeeded.
  return QJsonObject{{QString::fromLatin1(slotName), slot}, {QStringLiteral("stamp"), stamp},
                     {QStringLiteral("values"), values},
                     {QStringLiteral("word"), static_cast<double>(r.word)}, {QStringLiteral("wordOk"), r.wordOk}};
}

// Parameters share one table with the other meter values, so parameter 3 has its mark at
// kParameterBase + 3.
bool ParameterOk(const TalvarcState& s, int p) {
  return s.values.ok[static_cast<std::size_t>(MeterValueTable::kParameterBase + p)];
}

// A parameter as read, null where its read failed (the response buffer's fill is no value).
QJsonValue ParameterValue(const TalvarcState& s, int p) {
  const double v = s.values.Parameter(p);
  // JSON has no NaN or infinity, so a number that was read but is not finite becomes null too,
  // while its mark from ParameterMarks stays true.
  return ParameterOk(s, p) && std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

// Beside each parameter whether its exchange succeeded, as the archives' "ok".
template <class Numbers>
QJsonObject ParameterMarks(const TalvarcState& s, const Numbers& numbers) {
  // The keys are the decimal parameter numbers, the same as in the values object, so a reader can
  // look up both with one key.
  QJsonObject ok;
  for (const int p : numbers) ok[QString::number(p)] = ParameterOk(s, p);
  return ok;
}

// Takes the slot of the first column that carries the item, and kTimeColumn when no column does.
int SlotOf(ArchiveItem item) {
  for (const ArchiveColumn& c : kArchiveColumns)
    if (c.item == item) return c.slot;
  return kTimeColumn;
}

// A value as its text shows it, null where the text is no number.
QJsonValue ShownNumber(const std::string& text) {
  const QString trimmed = QString::fromStdString(text).trimmed();
  bool isNumber = false;
  const double v = trimmed.toDouble(&isNumber);
  return isNumber && std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

// One named value as the archive records give theirs.
QJsonObject Field(const QJsonValue& value, const std::string& unit, bool ok) {
  // The value is dropped when ok is false, so callers may pass whatever the buffer holds after a
  // failed exchange.
  return QJsonObject{{QStringLiteral("value"), ok ? value : QJsonValue()},
                     {QStringLiteral("unit"), QString::fromStdString(unit)},
                     {QStringLiteral("ok"), ok}};
}

// The labelled values by name, each as its label shows it.
QJsonObject Readings(const std::vector<CurrentReading>& readings) {
  QJsonObject fields;
  // Each number is formatted with its label's decimals and parsed back, so the JSON agrees with
  // the label and not with the full precision read.
  for (const CurrentReading& r : readings)
    fields[QString::fromStdString(r.name)] = Field(ShownNumber(FormatFixed(r.shown, 0, r.decimals, '.')), r.unit, r.ok);
  return fields;
}

// The entries the meter gives but no label shows, raw, by entry number.
QJsonObject Unshown(const MeterValueTable& values, int base, int count, const std::vector<CurrentReading>& shown) {
  QJsonObject fields;
  // Covers entries base to base + count - 1. The keys are indexes into the whole value table and
  // not offsets in the block: with base 40 and count 3 they can be "40", "41" and "42".
  for (int e = base; e < base + count; ++e) {
    bool isShown = false;
    for (const CurrentReading& r : shown) isShown = isShown || r.entry == e;
    if (isShown) continue;
    const bool ok = values.ok[static_cast<std::size_t>(e)];
    const double v = values.entries[static_cast<std::size_t>(e)];
    fields[QString::number(e)] = QJsonObject{
        {QStringLiteral("value"), ok && std::isfinite(v) ? QJsonValue(v) : QJsonValue()}, {QStringLiteral("ok"), ok}};
  }
  return fields;
}

// The integrators as the reports' integrator lines print them: M1..M4 (G1..G4
// in a volume archive), Q1, B1, Q2, B2 and Tc.
QJsonObject Snapshot(const IntegratorSnapshot& v, const TalvarcState& s) {
  const bool volume = archive_report::IsVolumeArchive(s.values);
  const std::string energy = QString::fromStdString(s.energyUnit.text).trimmed().toStdString();
  QJsonObject fields;
  // Formats through the report's counter text, with its slot and divisor, so a counter here is
  // scaled as in the printed integrator line.
  const auto counter = [&](const char* name, ArchiveItem item, int slot, const std::string& unit) {
    fields[QString::fromUtf8(name)] = Field(
        ShownNumber(archive_report::CounterText(v.items[Index(item)], slot, s.columns, s.divisor, '.')), unit,
        v.ok[Index(item)]);
  };
  const auto hours = [&](const char* name, ArchiveItem item) {
    fields[QString::fromUtf8(name)] =
        Field(ShownNumber(archive_report::HoursText(v.items[Index(item)], 0, '.')), kHoursUnitText, v.ok[Index(item)]);
  };
  for (std::size_t c = 0; c < 4; ++c) {
    const ArchiveColumn& column = kArchiveColumns[c];  // the channels' columns come first
    counter(volume ? column.volumeName : column.massName, column.item, column.slot, volume ? kVolumeUnitText : kMassUnitText);
  }
  // The heat counters print through the slots of W1 and W2.
  counter("Q1", ArchiveItem::W1, SlotOf(ArchiveItem::W1), energy);
  hours("B1", ArchiveItem::B1);
  counter("Q2", ArchiveItem::W2, SlotOf(ArchiveItem::W2), energy);
  hours("B2", ArchiveItem::B2);
  // The name comes from the table's last column but the value is that of Tc, so Tc's column has to
  // stay last.
  hours(kArchiveColumns.back().massName, ArchiveItem::Tc);
  return fields;
}

// Returns the "values" part for the job's kind. stamps is filled only by the archive jobs and the
// clock job; for the others it stays as passed in.
QJsonValue Values(const JobOutcome& o, const TalvarcState& s, const std::map<Quantity, std::string>& shown,
                  QJsonArray& stamps) {
  const PcDateTime& d = o.date;
  switch (o.kind) {
    case CliJobKind::Identification: {
      QJsonObject parameters;
      for (const IdentificationRead& read : kIdentificationParameters)
        parameters[QString::number(read.parameter)] = ParameterValue(s, read.parameter);
      // Not identified: no unit was read and no files were named for it.
      const bool unitRead = ParameterOk(s, kEnergyUnitParameter);
      // An open file set alone proves nothing, so the base name is given only when the exchange
      // also left no failure and a name exists.
      const bool named = s.link.session.failureFlag == 0 && s.files.IsOpen() && !s.ident.baseName.empty();
      return QJsonObject{
          {QStringLiteral("parameters"), parameters},
          {QStringLiteral("energyUnit"),
           unitRead ? QJsonValue(QString::fromStdString(s.energyUnit.text).trimmed()) : QJsonValue()},
          {QStringLiteral("baseName"), named ? QJsonValue(QString::fromStdString(s.ident.baseName)) : QJsonValue()}};
    }
    case CliJobKind::Params: {
      QJsonObject parameters;
      // The bound is inclusive: kLastReportedParameter is itself part of the report.
      for (int p = 0; p <= kLastReportedParameter; ++p) parameters[QString::number(p)] = ParameterValue(s, p);
      return parameters;
    }
    case CliJobKind::Current: {
      QJsonArray texts;  // in the order of the quantities, as the tabs show them
      for (const auto& [quantity, text] : shown) texts.append(QString::fromStdString(text));
      const std::vector<CurrentReading> current = CurrentValueReadings(s.values, s.columns);
      const std::vector<CurrentReading> counters = CounterReadings(s.values, s.columns, s.divisor);
      const std::uint32_t word = AbnormalWord(s.values);
      // The word is put together from two entries, and one failed half makes the whole unusable.
      // Then word and flags are both null, which differs from an empty flags list: that one says
      // the word was read and no listed flag is set.
      const bool wordOk = s.values.ok[kAbnormalWordEntries[0]] && s.values.ok[kAbnormalWordEntries[1]];
      QJsonArray flags;
      for (const AbnormalFlag& f : AbnormalFlags::kEntries)
        if (AbnormalFlags::IsSet(word, f.bit)) flags.append(QString::fromUtf8(f.label.data(), f.label.size()).trimmed());
      const QJsonObject abnormal{{QStringLiteral("word"), wordOk ? QJsonValue(static_cast<double>(word)) : QJsonValue()},
                                 {QStringLiteral("flags"), wordOk ? QJsonValue(flags) : QJsonValue()},
                                 {QStringLiteral("ok"), wordOk}};
      // The two words are the counter block's last entries, told in "abnormal".
      const QJsonObject unshown{
          {QStringLiteral("current"), Unshown(s.values, MeterValueTable::kCurrentBase, kCurrentValueCount, current)},
          {QStringLiteral("counters"), Unshown(s.values, MeterValueTable::kCounterBase, kCounterCount - 2, counters)}};
      return QJsonObject{{QStringLiteral("current"), Readings(current)},
                         {QStringLiteral("counters"), Readings(counters)},
                         {QStringLiteral("abnormal"), abnormal},
                         {QStringLiteral("unshown"), unshown},
                         {QStringLiteral("shown"), texts}};
    }
    case CliJobKind::Hourly: {
      QJsonArray hours;
      for (std::size_t h = 0; h < o.hours.size(); ++h) {
        // The index in the list is the hour itself, so element 5 is stamped 05:00.
        const QString stamp = StampText(d.year, d.month, d.day, static_cast<int>(h));
        stamps.append(stamp);
        hours.append(Record(o.hours[h], s, stamp, "hour", static_cast<int>(h)));
      }
      // The day's record and its integrators lie in the slot of the day number: the 12th is slot
      // 12. Its stamp stands in its own record and is not added to the stamps list, which names
      // the hours.
      const auto daySlot = static_cast<std::size_t>(d.day);
      return QJsonObject{{QStringLiteral("hours"), hours},
                         {QStringLiteral("day"), Record(s.archives.records[daySlot], s,
                                                        StampText(d.year, d.month, d.day, kDayRecordHour), "day", d.day)},
                         {QStringLiteral("integrators"), Snapshot(s.archives.snapshots[daySlot], s)}};
    }
    case CliJobKind::Daily: {
      QJsonArray days;
      // Slots count from 1 like the days, so February 2024 gives records 1 to 29 and slot 0 is not
      // touched.
      const int n = DaysInMonth(d.year, d.month);
      for (int day = 1; day <= n; ++day) {
        const QString stamp = StampText(d.year, d.month, day, kDayRecordHour);
        stamps.append(stamp);
        days.append(Record(s.archives.records[static_cast<std::size_t>(day)], s, stamp, "day", day));
      }
      return QJsonObject{{QStringLiteral("days"), days}};
    }
    case CliJobKind::Monthly: {
      // The day comes from the values read from the meter and not from the date asked for, which
      // supplies just the year and month.
      const int day = ReportingDay(s.values);
      const QString stamp = StampText(d.year, d.month, day, kDayRecordHour);
      stamps.append(stamp);
      return QJsonObject{{QStringLiteral("month"), Record(s.archives.records[kMonthRecordSlot], s, stamp, "day", day)}};
    }
    case CliJobKind::SetClock: {
      // Unlike the archive stamps this one runs to the second, and the same text serves as stamp
      // and as value.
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

QString JsonText(const std::string& message) {
  // Only trailing line ends and spaces go, in any mix; blanks inside the text stay, and a text
  // made of nothing else becomes empty.
  std::size_t end = message.size();
  while (end > 0 && (message[end - 1] == '\n' || message[end - 1] == '\r' || message[end - 1] == ' ')) --end;
  return QString::fromStdString(message.substr(0, end));
}

const char* JobName(CliJobKind kind) {
  for (const JobNameRow& row : kJobNames)
    if (row.kind == kind) return row.name;
  return "";
}

// Builds the whole record for a job that has ended; state must still be as that job left it.
QJsonObject JobRecord(const JobOutcome& outcome, const TalvarcState& state, const std::map<Quantity, std::string>& shown) {
  QJsonArray stamps;
  // Has to run before the record is put together, since it also fills stamps.
  const QJsonValue values = Values(outcome, state, shown, stamps);
  QJsonArray files;
  for (const std::string& f : outcome.files) files.append(QString::fromStdString(f));
  // A serial number whose read failed is none: never the "0" of a fill.
  const QJsonValue serial = ParameterOk(state, kSerialNumberParameter)
                                ? QJsonValue(QString::fromStdString(SerialNumberText(state.values.Parameter(kSerialNumberParameter))))
                                : QJsonValue();
  QJsonObject record{{QStringLiteral("job"), QString::fromLatin1(JobName(outcome.kind))},
                     {QStringLiteral("serial"), serial},
                     {QStringLiteral("stamps"), stamps},
                     {QStringLiteral("values"), values},
                     {QStringLiteral("failures"), outcome.failures},
                     {QStringLiteral("files"), files}};
  // The parameters in "values" are bare numbers without marks of their own, so their marks go into
  // a separate "ok" object at the top of the record.
  if (outcome.kind == CliJobKind::Params) {
    std::vector<int> all;
    for (int p = 0; p <= kLastReportedParameter; ++p) all.push_back(p);
    record.insert(QStringLiteral("ok"), ParameterMarks(state, all));
  }
  if (outcome.kind == CliJobKind::Identification) {
    // Marks are given just for the parameters this job reads; the others may hold nothing or an
    // earlier read.
    std::vector<int> read;
    for (const IdentificationRead& r : kIdentificationParameters) read.push_back(r.parameter);
    record.insert(QStringLiteral("ok"), ParameterMarks(state, read));
  }
  return record;
}

}  // namespace talvik::poll
