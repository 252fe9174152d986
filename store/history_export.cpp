/*
 * Turns a meter's stored archive records for a period into a text table, JSON lines or CSV.
 * ParseHistoryPeriod makes the first and last stamp from what the user typed; HistorySlots and
 * HistorySlotWalk lay out each hour, day or month between them, the former also matching the
 * records by label, so that a missing record shows as a gap. HistoryWriter takes Begin, then Slot
 * for each slot in order, then End, and hands every piece of text to its output function. The
 * functions that return a whole string run that same writer, so both ways give the same text.
 */
#include "history_export.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <map>

#include "abnormal_flags.h"
#include "archive_columns.h"
#include "archive_csv.h"
#include "chart_series.h"
#include "identification_job.h"
#include "report_parts.h"

namespace talvik {

namespace {

// The pattern is put twice into the expression of ParseHistoryPeriod, each time inside a group of
// its own. It must contain no capturing group, or the end of the period would be read from the
// wrong one.
struct KindTexts {
  ArchiveKind kind;
  const char* title;
  const char* pattern;  // one end of the period
  const char* example;
};
constexpr KindTexts kKinds[] = {
    {ArchiveKind::Hourly, "часовые записи", R"(\d{4}-\d{2}-\d{2})", "2026-12-01"},
    {ArchiveKind::Daily, "суточные записи", R"(\d{4}-\d{2})", "2026-12"},
    {ArchiveKind::Monthly, "месячные записи", R"(\d{4})", "2026"},
};

const KindTexts& TextsOf(ArchiveKind kind) {
  for (const KindTexts& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];
}

// For the coarser kinds `end` picks the side of the span: daily "2026-02" becomes 2026-02-01 or
// 2026-02-28, monthly "2026" becomes 1 January or 31 December. An hourly period names a day
// already, which is taken as it is. Dates that fit the pattern but do not exist, such as
// 2026-02-30, give nothing.
std::optional<QDate> DateOf(ArchiveKind kind, const QString& text, bool end) {
  const QStringList p = text.split(QLatin1Char('-'));
  const int year = p.value(0).toInt();
  const int month = kind == ArchiveKind::Monthly ? (end ? 12 : 1) : p.value(1).toInt();
  QDate first(year, month, 1);
  if (!first.isValid()) return std::nullopt;
  if (kind == ArchiveKind::Hourly) {
    const QDate d(year, month, p.value(2).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
  }
  return end ? QDate(year, month, first.daysInMonth()) : first;
}

RecordStamp StampOf(const QDate& d, int hour) { return RecordStamp{d.year(), d.month(), d.day(), hour}; }

char Label(char* out, std::size_t size, const RecordStamp& s, ArchiveKind kind) {
  if (kind == ArchiveKind::Hourly) std::snprintf(out, size, "%04d-%02d-%02d %02d", s.year, s.month, s.day, s.hour);
  else if (kind == ArchiveKind::Daily) std::snprintf(out, size, "%04d-%02d-%02d", s.year, s.month, s.day);
  else std::snprintf(out, size, "%04d-%02d", s.year, s.month);
  return 0;
}

// The label is both what the reader sees and the key that joins records to slots. Its fixed width,
// as in "2026-12-01 05", "2026-12-01" or "2026-12", makes equal stamps give equal text.
std::string LabelOf(const RecordStamp& s, ArchiveKind kind) {
  char text[32];
  Label(text, sizeof text, s, kind);
  return text;
}

std::string TitleOf(const std::string& serial, const HistoryPeriod& period) {
  // An hourly period covers whole days, so its ends are shown as days, without the hour.
  return "История прибора " + serial + ": " + TextsOf(period.kind).title + " " +
         LabelOf(period.from, period.kind == ArchiveKind::Hourly ? ArchiveKind::Daily : period.kind) + ".." +
         LabelOf(period.to, period.kind == ArchiveKind::Hourly ? ArchiveKind::Daily : period.kind);
}


}  // namespace

// Cuts the spaces at both ends and keeps those between the marks. A text of nothing but spaces
// becomes empty.
std::string AbnormalText(std::uint32_t word) {
  const std::string full = AbnormalFullText(word);
  const std::size_t first = full.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return full.substr(first, full.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> HistoryCells(const ArchiveRecord& record, const HistoryHeading& heading, char separator) {
  const auto cells = ChartRowCells(record, heading.format, separator);
  std::vector<std::string> out;
  std::size_t i = 0;
  for (const ArchiveColumn& c : kArchiveColumns) {
    // Cells and columns advance together, so ChartRowCells has to give them in the order of
    // kArchiveColumns. A value whose exchange failed becomes an empty cell, which the text form
    // later replaces by its failure mark.
    out.push_back(record.ok[static_cast<std::size_t>(c.item)] ? cells[i].text : std::string());
    ++i;
  }
  return out;
}

std::optional<HistoryPeriod> ParseHistoryPeriod(ArchiveKind kind, const std::string& text, QString* error) {
  const KindTexts& k = TextsOf(kind);
  const QString one = QString::fromLatin1(k.pattern);
  // Takes one end or two joined by "..", each in the full form of the kind: "2026-12" or
  // "2026-12..2027-01" for daily records.
  const QRegularExpression re(QStringLiteral("^(%1)(?:\\.\\.(%1))?$").arg(one));
  const QRegularExpressionMatch m = re.match(QString::fromStdString(text));
  const auto refuse = [&] {
    if (error)
      *error = QStringLiteral("период «%1» не понят: нужно %2 или %2..%2")
                   .arg(QString::fromStdString(text), QString::fromLatin1(k.example));
    return std::nullopt;
  };
  if (!m.hasMatch()) return refuse();
  // A single end stands for both sides, so daily "2026-12" runs from 1 to 31 December.
  const QString to = m.captured(2).isEmpty() ? m.captured(1) : m.captured(2);
  const std::optional<QDate> a = DateOf(kind, m.captured(1), false);
  const std::optional<QDate> b = DateOf(kind, to, true);
  if (!a || !b) return refuse();
  // The comparison is made on the widened dates: "2026-12..2026-11" sets 1 December against 30
  // November and is refused with a message of its own.
  if (*b < *a) {
    if (error) *error = QStringLiteral("период «%1»: конец раньше начала").arg(QString::fromStdString(text));
    return std::nullopt;
  }
  // Daily and monthly stamps carry hour 23 at both ends, as the slots do; only an hourly period
  // starts at hour 0.
  return HistoryPeriod{kind, StampOf(*a, kind == ArchiveKind::Hourly ? 0 : 23), StampOf(*b, 23)};
}

std::vector<HistorySlot> HistorySlots(const HistoryPeriod& period, const std::vector<HistoryRecord>& records) {
  std::map<std::string, const HistoryRecord*> byLabel;
  // The map points into `records`, which outlives it here. When two records share a label the
  // first one wins, as emplace does not replace.
  for (const HistoryRecord& r : records) byLabel.emplace(LabelOf(r.stamp, period.kind), &r);
  std::vector<HistorySlot> slots;
  const QDate last(period.to.year, period.to.month, period.to.day);
  // Both ends are included. Monthly periods start on the 1st, so adding a month never has to
  // shorten a day such as the 31st. An hourly period gives 24 slots a day, 48 for two days.
  for (QDate d(period.from.year, period.from.month, period.from.day); d <= last;) {
    const int hours = period.kind == ArchiveKind::Hourly ? 24 : 1;
    for (int h = 0; h < hours; ++h) {
      const std::string label = LabelOf(StampOf(d, period.kind == ArchiveKind::Hourly ? h : 23), period.kind);
      const auto it = byLabel.find(label);
      slots.push_back({label, it == byLabel.end() ? std::nullopt : std::optional<HistoryRecord>(*it->second)});
    }
    d = period.kind == ArchiveKind::Monthly ? d.addMonths(1) : d.addDays(1);
  }
  return slots;
}

HistoryHeading HeadingFromIdentification(const std::vector<StoredValue>& parameters) {
  HistoryHeading h;
  // Indexes outside 0 to 255 are passed over. The unit, the volume flag and the column format are
  // worked out from this table, so it has to be filled before them.
  for (const StoredValue& v : parameters)
    if (v.index >= 0 && v.index < 256) h.values.StoreParameter(v.index, Reading<double>{v.value, v.ok});
  h.volume = archive_report::IsVolumeArchive(h.values);
  h.unit = EnergyUnitFor(h.values.Parameter(9));
  ComputeColumnFormat(h.values, h.format);
  return h;
}

PeriodHeading HeadingForPeriod(ReadingStore& store, const StoredMeter& meter, const HistoryPeriod& period) {
  PeriodHeading out;
  // The last identification gives the heading to fall back on when the period itself offers no
  // format.
  const auto last = LastIdentification(store, meter);
  if (!last.error.isEmpty()) return {{}, last.error};
  out.heading = HeadingFromIdentification(last.rows);
  // The bounds are text that covers whole days, from the first second of the first day to the last
  // second of the last.
  const std::string from = period.from.DayText() + " 00:00:00", to = period.to.DayText() + " 23:59:59";
  const auto reads = StoredIdentifications(store, meter, from, to);
  if (!reads.error.isEmpty()) return {{}, reads.error};
  const FormatChoice choice = ChooseFormat(reads.rows, from, to);
  // A format chosen for the period replaces the three parts used for output. A meter set up
  // differently since then is thus still shown as it was in the period.
  if (choice.format) {
    out.heading.volume = choice.format->volume;
    out.heading.unit = choice.format->unit;
    out.heading.format = choice.format->format;
  }
  return out;
}

std::vector<std::string> HistoryColumns(const HistoryHeading& heading) {
  return CsvValueColumns(heading.volume, heading.unit);
}

HistorySlotWalk::HistorySlotWalk(const HistoryPeriod& period)
    : period_(period), year_(period.from.year), month_(period.from.month), day_(period.from.day), hour_(0) {
  // Only hourly slots count hours; the others stay at 23, like the stamps made by
  // ParseHistoryPeriod.
  if (period_.kind != ArchiveKind::Hourly) hour_ = 23;
  Make();
}

// Runs after every move, so the label always fits the current position. The walk is done once the
// position lies after hour 23 of the last day; the label then keeps its last value and must not be
// used.
void HistorySlotWalk::Make() {
  const RecordStamp now{year_, month_, day_, hour_};
  const RecordStamp last{period_.to.year, period_.to.month, period_.to.day, 23};
  done_ = last < now;
  if (!done_) label_ = LabelOf(now, period_.kind);
}

// Moves like an odometer: hour 23 of 2026-12-31 goes to hour 0 of day 32, which is past the
// month's end and so becomes 2027-01-01. The length of the month comes from QDate, which knows
// leap years. Calls after the end change nothing.
void HistorySlotWalk::Next() {
  if (done_) return;
  if (period_.kind == ArchiveKind::Hourly && hour_ < 23) {
    ++hour_;
  } else if (period_.kind == ArchiveKind::Monthly) {
    day_ = 1;
    if (++month_ > 12) month_ = 1, ++year_;
  } else {
    if (period_.kind == ArchiveKind::Hourly) hour_ = 0;
    if (++day_ > QDate(year_, month_, 1).daysInMonth()) {
      day_ = 1;
      if (++month_ > 12) month_ = 1, ++year_;
    }
  }
  Make();
}

std::string HistoryLabel(const RecordStamp& stamp, ArchiveKind kind) { return LabelOf(stamp, kind); }

HistoryWriter::HistoryWriter(Form form, std::string serial, const HistoryPeriod& period, const HistoryHeading& heading,
                             char separator, std::function<void(const std::string&)> out)
    : form_(form),
      serial_(std::move(serial)),
      period_(period),
      heading_(heading),
      separator_(separator),
      out_(std::move(out)),
      columns_(HistoryColumns(heading)) {}

// The JSON form writes nothing here, as each of its lines names the meter and the stamp itself.
void HistoryWriter::Begin() {
  if (form_ == Form::Text) {
    std::string head = period_.kind == ArchiveKind::Hourly ? "Час" : period_.kind == ArchiveKind::Daily ? "Сут" : "Мес";
    for (const std::string& c : columns_) head += "\t" + c;
    out_(TitleOf(serial_, period_) + "\n" + head + "\tНС\n");
  } else if (form_ == Form::Csv) {
    ArchiveCsv csv(separator_);
    const char* first = period_.kind == ArchiveKind::Hourly ? archive_csv::kHourColumn : archive_csv::kDayColumn;
    // The heading wants the serial as a number; a text that does not start with one becomes 0.
    csv.AddHead(TitleOf(serial_, period_), std::atof(serial_.c_str()), first, heading_.volume, heading_.unit);
    // The byte order mark belongs at the very start of the output, so it is written here and not
    // with the slots.
    out_(std::string(archive_csv::kByteOrderMark) + csv.Text());
  }
}

// The counters feed the closing line of the text form. The incomplete mark is only ever set, never
// cleared: one gap, one failed exchange or one value that is not ok is enough for the whole run.
void HistoryWriter::Slot(const HistorySlot& s) {
  ++slots_;
  if (!s.record) {
    ++gaps_;
    incomplete_ = true;
  } else {
    const ArchiveRecord& r = s.record->record;
    failed_ += r.failedExchanges;
    if (r.failedExchanges > 0) incomplete_ = true;
    for (bool ok : r.ok) incomplete_ = incomplete_ || !ok;
  }
  switch (form_) {
    case Form::Text: {
      if (!s.record) {
        out_(s.label + "\t" + kHistoryGapText + "\n");
        return;
      }
      std::string line = s.label;
      for (const std::string& c : HistoryCells(s.record->record, heading_, separator_))
        line += "\t" + (c.empty() ? std::string(kHistoryFailedText) : c);
      // The tab is written even when the word was not read, so the column stays in place and the
      // provisional mark always lands in the one after it.
      line += "\t";
      const ArchiveRecord& r = s.record->record;
      if (s.record->wordRead) line += r.wordOk ? AbnormalText(r.word) : kHistoryFailedText;
      if (s.record->provisional) line += std::string("\t") + kHistoryProvisionalText;
      out_(line + "\n");
      return;
    }
    case Form::Json: {
      // A gap still gives an object, with "stored" false and no values, so the reader gets one
      // line for each slot.
      QJsonObject o;
      o.insert(QStringLiteral("serial"), QString::fromStdString(serial_));
      o.insert(QStringLiteral("stamp"), QString::fromStdString(s.label));
      o.insert(QStringLiteral("stored"), s.record.has_value());
      if (s.record) {
        const ArchiveRecord& r = s.record->record;
        // By name, as the reading jobs give their records: the report's
        // number (its decimals, its scaling) with its unit, null where the exchange failed.
        const auto cells = ChartRowCells(r, heading_.format, '.');
        QJsonObject values;
        int failed = 0;
        for (std::size_t c = 0; c < kArchiveColumns.size(); ++c) {
          const ArchiveColumn& column = kArchiveColumns[c];
          const bool ok = r.ok[Index(column.item)];
          failed += ok ? 0 : 1;
          values.insert(QString::fromUtf8(heading_.volume ? column.volumeName : column.massName),
                        QJsonObject{{QStringLiteral("value"), ok ? QJsonValue(cells[c].value) : QJsonValue()},
                                    {QStringLiteral("unit"), QString::fromStdString(ColumnUnitText(
                                                                 column.unit, heading_.volume, heading_.unit.text))},
                                    {QStringLiteral("ok"), ok}});
        }
        o.insert(QStringLiteral("values"), values);
        o.insert(QStringLiteral("failed_values"), failed);
        // Three cases stay apart: no "word" key when the word was not asked for in the record,
        // null when reading it failed, and otherwise the number with its marks as text.
        if (s.record->wordRead) {
          o.insert(QStringLiteral("word"), r.wordOk ? QJsonValue(static_cast<qint64>(r.word)) : QJsonValue::Null);
          if (r.wordOk) o.insert(QStringLiteral("abnormal"), QString::fromStdString(AbnormalText(r.word)));
        }
        o.insert(QStringLiteral("read_at"), QString::fromStdString(s.record->readAt));
        if (!s.record->failedAt.empty())
          o.insert(QStringLiteral("failed_at"), QString::fromStdString(s.record->failedAt));
        if (s.record->provisional) o.insert(QStringLiteral("provisional"), true);
      }
      // The compact form has no line breaks of its own, which keeps one object to a line.
      out_(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + "\n");
      return;
    }
    case Form::Csv: {
      // A new ArchiveCsv for every slot holds this slot's text only, so nothing written before is
      // sent again.
      ArchiveCsv csv(separator_);
      if (!s.record) csv.AddText(s.label + ": " + kHistoryGapText);
      else csv.AddRecord(s.label, s.record->record, heading_.format, s.record->wordRead);
      out_(csv.Text());
      return;
    }
  }
}

// Only the text form has a closing line. With 24 slots and 2 gaps it reports 22 of 24 records.
void HistoryWriter::End() {
  if (form_ != Form::Text) return;
  out_("Записей: " + std::to_string(slots_ - gaps_) + " из " + std::to_string(slots_) +
       ", нет в базе: " + std::to_string(gaps_) + ", сбоев обмена в записях: " + std::to_string(failed_) + "\n");
}

namespace {

// Joins the pieces of the writer in memory. The output function refers to the local string, which
// lives longer than the writer's last call.
std::string Whole(HistoryWriter::Form form, const std::string& serial, const HistoryPeriod& period,
                  const std::vector<HistorySlot>& slots, const HistoryHeading& heading, char separator) {
  std::string out;
  HistoryWriter w(form, serial, period, heading, separator, [&out](const std::string& text) { out += text; });
  w.Begin();
  for (const HistorySlot& s : slots) w.Slot(s);
  w.End();
  return out;
}

}  // namespace

std::string HistoryText(const std::string& serial, const HistoryPeriod& period, const std::vector<HistorySlot>& slots,
                        const HistoryHeading& heading, char separator) {
  return Whole(HistoryWriter::Form::Text, serial, period, slots, heading, separator);
}

std::string HistoryJsonLines(const std::string& serial, const std::vector<HistorySlot>& slots,
                             const HistoryHeading& heading) {
  // An empty period and a fixed separator will do, since the JSON form uses neither: its stamps
  // come from the slots' labels.
  return Whole(HistoryWriter::Form::Json, serial, HistoryPeriod{}, slots, heading, '.');
}

std::string HistoryCsv(const std::string& serial, const HistoryPeriod& period, const std::vector<HistorySlot>& slots,
                       const HistoryHeading& heading, char separator) {
  return Whole(HistoryWriter::Form::Csv, serial, period, slots, heading, separator);
}

}  // namespace talvik
