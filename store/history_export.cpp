/*
 * Turns a period typed by the operator into one slot per hour, day or month and prints the slots
 * as a text table, JSON lines or CSV. ParseHistoryPeriod gives the two ends, HistorySlots joins
 * them with the stored records by label, and HistoryText, HistoryJsonLines and HistoryCsv render
 * the result. The headings and the number format come from the meter's stored parameters through
 * HeadingFromIdentification. In the table and the JSON a failed value travels as an empty cell,
 * which each of them then shows in its own way.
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

// One row per kind that can be asked for: the title goes into the heading, the pattern into the
// period's regular expression, the example into the refusal.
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
  // A kind without a row, such as Integrators, gets the hourly texts.
  return kKinds[0];
}

// Turns one end of the period into its first or last day. For a daily period "2026-02" gives
// 2026-02-01 as the start and 2026-02-28 as the end; for a monthly one "2026" gives 2026-01-01 and
// 2026-12-31. An impossible date gives nullopt.
std::optional<QDate> DateOf(ArchiveKind kind, const QString& text, bool end) {
  const QStringList p = text.split(QLatin1Char('-'));
  const int year = p.value(0).toInt();
  const int month = kind == ArchiveKind::Monthly ? (end ? 12 : 1) : p.value(1).toInt();
  // Day 1 exists in every month, so this tests the year and month alone, before daysInMonth is
  // asked.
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

// Writes only the parts that tell slots of this kind apart: no hour for a day, no day for a month.
// Records that differ only in a dropped part therefore share a label. The result is the text in
// the buffer; the returned value is a constant 0.
char Label(char* out, std::size_t size, const RecordStamp& s, ArchiveKind kind) {
  if (kind == ArchiveKind::Hourly) std::snprintf(out, size, "%04d-%02d-%02d %02d", s.year, s.month, s.day, s.hour);
  else if (kind == ArchiveKind::Daily) std::snprintf(out, size, "%04d-%02d-%02d", s.year, s.month, s.day);
  else std::snprintf(out, size, "%04d-%02d", s.year, s.month);
  return 0;
}

std::string LabelOf(const RecordStamp& s, ArchiveKind kind) {
  char text[32];
  Label(text, sizeof text, s, kind);
  return text;
}

// An hourly period runs from hour 0 to hour 23 of whole days, so its ends are printed as days,
// without the hour.
std::string TitleOf(const std::string& serial, const HistoryPeriod& period) {
  return "История прибора " + serial + ": " + TextsOf(period.kind).title + " " +
         LabelOf(period.from, period.kind == ArchiveKind::Hourly ? ArchiveKind::Daily : period.kind) + ".." +
         LabelOf(period.to, period.kind == ArchiveKind::Hourly ? ArchiveKind::Daily : period.kind);
}

int GapCount(const std::vector<HistorySlot>& slots) {
  int n = 0;
  for (const HistorySlot& s : slots) n += s.record ? 0 : 1;
  return n;
}

}  // namespace

// Cuts the blanks at both ends and keeps those between labels; a text of blanks alone becomes
// empty.
std::string AbnormalText(std::uint32_t word) {
  const std::string full = AbnormalFullText(word);
  const std::size_t first = full.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return full.substr(first, full.find_last_not_of(' ') - first + 1);
}

// A cell is found by its position in kArchiveColumns, its ok mark by the column's item number. The
// two need not agree, so ChartRowCells must deliver its cells in the order of kArchiveColumns.
std::vector<std::string> HistoryCells(const ArchiveRecord& record, const HistoryHeading& heading, char separator) {
  const auto cells = ChartRowCells(record, heading.format, separator);
  std::vector<std::string> out;
  std::size_t i = 0;
  for (const ArchiveColumn& c : kArchiveColumns) {
    out.push_back(record.ok[static_cast<std::size_t>(c.item)] ? cells[i].text : std::string());
    ++i;
  }
  return out;
}

std::optional<HistoryPeriod> ParseHistoryPeriod(ArchiveKind kind, const std::string& text, QString* error) {
  const KindTexts& k = TextsOf(kind);
  const QString one = QString::fromLatin1(k.pattern);
  // The same pattern stands for both ends, and the anchors refuse extra text around them. Group 2
  // stays empty when only one date is given.
  const QRegularExpression re(QStringLiteral("^(%1)(?:\\.\\.(%1))?$").arg(one));
  const QRegularExpressionMatch m = re.match(QString::fromStdString(text));
  const auto refuse = [&] {
    if (error)
      *error = QStringLiteral("период «%1» не понят: нужно %2 или %2..%2")
                   .arg(QString::fromStdString(text), QString::fromLatin1(k.example));
    return std::nullopt;
  };
  if (!m.hasMatch()) return refuse();
  // A single date is both ends: for a daily period "2026-12" covers 2026-12-01 to 2026-12-31.
  const QString to = m.captured(2).isEmpty() ? m.captured(1) : m.captured(2);
  const std::optional<QDate> a = DateOf(kind, m.captured(1), false);
  const std::optional<QDate> b = DateOf(kind, to, true);
  // The pattern checks digits only, so "2026-13" gets this far and is refused by the calendar.
  if (!a || !b) return refuse();
  if (*b < *a) {
    if (error) *error = QStringLiteral("период «%1»: конец раньше начала").arg(QString::fromStdString(text));
    return std::nullopt;
  }
  return HistoryPeriod{kind, StampOf(*a, kind == ArchiveKind::Hourly ? 0 : 23), StampOf(*b, 23)};
}

// Joins by label text, not by comparing stamps. The records' own kind is not looked at, so they
// must be of the period's kind.
std::vector<HistorySlot> HistorySlots(const HistoryPeriod& period, const std::vector<HistoryRecord>& records) {
  std::map<std::string, const HistoryRecord*> byLabel;
  // emplace keeps the first record of a label, so of two monthly records in one month the earlier
  // in the list is shown. The map points into the caller's records and is used only within this
  // call.
  for (const HistoryRecord& r : records) byLabel.emplace(LabelOf(r.stamp, period.kind), &r);
  std::vector<HistorySlot> slots;
  const QDate last(period.to.year, period.to.month, period.to.day);
  for (QDate d(period.from.year, period.from.month, period.from.day); d <= last;) {
    const int hours = period.kind == ArchiveKind::Hourly ? 24 : 1;
    for (int h = 0; h < hours; ++h) {
      const std::string label = LabelOf(StampOf(d, period.kind == ArchiveKind::Hourly ? h : 23), period.kind);
      const auto it = byLabel.find(label);
      // The record is copied, so the slots do not depend on the caller's list afterwards.
      slots.push_back({label, it == byLabel.end() ? std::nullopt : std::optional<HistoryRecord>(*it->second)});
    }
    // A parsed monthly period starts on day 1, so addMonths lands on day 1 each time, and an end
    // of 31 December includes December: "2026" gives 12 slots.
    d = period.kind == ArchiveKind::Monthly ? d.addMonths(1) : d.addDays(1);
  }
  return slots;
}

// The parameters go into the table first, because the volume flag, the unit and the column format
// are all worked out from it. The bank is not looked at, so the list must hold parameters only; an
// index outside 0..255 is skipped.
HistoryHeading HeadingFromIdentification(const std::vector<StoredValue>& parameters) {
  HistoryHeading h;
  for (const StoredValue& v : parameters)
    if (v.index >= 0 && v.index < 256) h.values.StoreParameter(v.index, Reading<double>{v.value, v.ok});
  h.volume = archive_report::IsVolumeArchive(h.values);
  h.unit = EnergyUnitFor(h.values.Parameter(9));
  ComputeColumnFormat(h.values, h.format);
  return h;
}

std::vector<std::string> HistoryColumns(const HistoryHeading& heading) {
  return CsvValueColumns(heading.volume, heading.unit);
}

std::string HistoryText(const std::string& serial, const HistoryPeriod& period, const std::vector<HistorySlot>& slots,
                        const HistoryHeading& heading, char separator) {
  std::string out = TitleOf(serial, period) + "\n";
  std::string head = period.kind == ArchiveKind::Hourly ? "Час" : period.kind == ArchiveKind::Daily ? "Сут" : "Мес";
  for (const std::string& c : HistoryColumns(heading)) head += "\t" + c;
  out += head + "\tНС\n";
  int failed = 0;
  for (const HistorySlot& s : slots) {
    std::string line = s.label;
    // A gap has its label and the gap text but no cells, and adds nothing to the failure sum.
    if (!s.record) {
      out += line + "\t" + kHistoryGapText + "\n";
      continue;
    }
    const std::vector<std::string> cells = HistoryCells(s.record->record, heading, separator);
    for (const std::string& c : cells) line += "\t" + (c.empty() ? std::string(kHistoryFailedText) : c);
    out += line + "\t";
    const ArchiveRecord& r = s.record->record;
    // The last column stays blank when the word was not read, shows "-" when its read failed, and
    // otherwise lists the labels, which may also be blank.
    if (s.record->wordRead) out += r.wordOk ? AbnormalText(r.word) : kHistoryFailedText;
    out += "\n";
    failed += s.record->record.failedExchanges;
  }
  // With 24 slots and 2 gaps this prints 22 of 24 and 2 missing.
  out += "Записей: " + std::to_string(slots.size() - static_cast<std::size_t>(GapCount(slots))) + " из " +
         std::to_string(slots.size()) + ", нет в базе: " + std::to_string(GapCount(slots)) +
         ", сбоев обмена в записях: " + std::to_string(failed) + "\n";
  return out;
}

}  // namespace talvik

namespace talvik {

std::string HistoryJsonLines(const std::string& serial, const std::vector<HistorySlot>& slots,
                             const HistoryHeading& heading) {
  std::string out;
  const std::vector<std::string> columns = HistoryColumns(heading);
  for (const HistorySlot& s : slots) {
    QJsonObject o;
    o.insert(QStringLiteral("serial"), QString::fromStdString(serial));
    o.insert(QStringLiteral("stamp"), QString::fromStdString(s.label));
    o.insert(QStringLiteral("stored"), s.record.has_value());
    if (s.record) {
      const ArchiveRecord& r = s.record->record;
      const std::vector<std::string> cells = HistoryCells(r, heading, '.');
      QJsonObject values;
      int failed = 0;
      for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
        // The report's number, or null where its exchange failed.
        if (cells[i].empty()) {
          values.insert(QString::fromStdString(columns[i]), QJsonValue::Null);
          ++failed;
        } else {
          values.insert(QString::fromStdString(columns[i]), QString::fromStdString(cells[i]).toDouble());
        }
      }
      o.insert(QStringLiteral("values"), values);
      o.insert(QStringLiteral("failed_values"), failed);
      // Three cases: the key is absent when the word was not read, null when its read failed, a
      // number otherwise. The cast to qint64 keeps a word with its top bit set positive.
      if (s.record->wordRead) {
        o.insert(QStringLiteral("word"), r.wordOk ? QJsonValue(static_cast<qint64>(r.word)) : QJsonValue::Null);
        if (r.wordOk) o.insert(QStringLiteral("abnormal"), QString::fromStdString(AbnormalText(r.word)));
      }
      o.insert(QStringLiteral("read_at"), QString::fromStdString(s.record->readAt));
      if (!s.record->failedAt.empty()) o.insert(QStringLiteral("failed_at"), QString::fromStdString(s.record->failedAt));
    }
    // Compact output has no line breaks of its own, which keeps one object to a line.
    out += QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + "\n";
  }
  return out;
}

std::string HistoryCsv(const std::string& serial, const HistoryPeriod& period, const std::vector<HistorySlot>& slots,
                       const HistoryHeading& heading, char separator) {
  ArchiveCsv csv(separator);
  // Daily and monthly periods share the day heading.
  const char* first = period.kind == ArchiveKind::Hourly ? archive_csv::kHourColumn : archive_csv::kDayColumn;
  csv.AddHead(TitleOf(serial, period), std::atof(serial.c_str()), first, heading.volume, heading.unit);
  for (const HistorySlot& s : slots) {
    // A gap becomes a text line in its place among the records, so the order of time is kept.
    if (!s.record) csv.AddText(s.label + ": " + kHistoryGapText);
    else csv.AddRecord(s.label, s.record->record, heading.format, s.record->wordRead);
  }
  return std::string(archive_csv::kByteOrderMark) + csv.Text();
}

}  // namespace talvik
