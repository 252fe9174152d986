/*
 * Turns what the store holds into plain rows for the pages and bytes for the downloads and the
 * JSON answers, with no HTML. The fleet, summary and attention functions work on a StoredMonth,
 * which MonthCache::Get gathers and keeps for a while; the functions for one meter, the rounds and
 * the JSON read the store themselves. A failed store read gives an empty result with its error,
 * not half a page, so callers look at the error first. Archive builds the table and the charts of
 * a period in one pass, for hours and days alike.
 */
#include "web_data.h"

#include <cmath>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cstdio>
#include <map>

#include "acknowledgements.h"
#include "attention_list.h"
#include "chart_series.h"
#include "counter_divisor.h"
#include "cp1251.h"
#include "current_readings.h"
#include "history_export.h"
#include "meter_activity.h"
#include "meter_parameters.h"
#include "month_summary.h"
#include "poll_request.h"
#include "report_pdf.h"
#include "round_status.h"
#include "store_queries.h"
#include "stored_month.h"

namespace talvik::web {

namespace {

const char kNotRead[] = "-";
const char kPdfFailed[] = "не удалось составить PDF сводки";

// The identification's parameters as the page names them.
struct ParameterName {
  // The index within ValueBank::Parameter.
  int index;
  const char* name;
};
// The page lists the parameters in this order, whatever the order of the stored rows.
constexpr ParameterName kParameterNames[] = {
    {kSerialNumberParameter, "Заводской номер"},   {kReportingDayParameter, "Отчетный день"},
    {kEnergyUnitParameter, "Единица энергии (9)"}, {kVolumeArchiveParameter, "Архив объемов (111)"},
    {kMaximumFlowParameters[0], "Gmax канала 1"},  {kMaximumFlowParameters[1], "Gmax канала 2"},
    {kMaximumFlowParameters[2], "Gmax канала 3"},  {kMaximumFlowParameters[3], "Gmax канала 4"},
};

constexpr int kJobsShown = 50;
// The stored kinds of job as the page names them.
constexpr std::pair<const char*, const char*> kJobNames[] = {
    {"identification", "Идентификация"}, {"parameters", "Параметры"}, {"current", "Текущие значения"},
    {"hourly", "Часовой архив"},         {"daily", "Суточный архив"}, {"monthly", "Месячный архив"},
};

std::string Number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string DateTimeText(const PcDateTime& t) {
  return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + " " + Two(t.hour) + ":" + Two(t.minute) +
         ":" + Two(t.second);
}

std::string DayText(const PcDateTime& d) { return std::to_string(d.year) + "-" + Two(d.month) + "-" + Two(d.day); }

// The period's heading as talvarc-cli history takes it: from the good
// identification, so a failed one read later never rescales the page.
HistoryHeading Heading(ReadingStore& store, const StoredMeter& meter, const HistoryPeriod& period, QString& error) {
  // The error goes out through the reference and is empty on success, so callers test it before
  // they use the heading.
  PeriodHeading chosen = HeadingForPeriod(store, meter, period);
  error = chosen.error;
  return chosen.heading;
}

// The table and the three charts of a period's slots.
void Archive(const HistoryPeriod& period, const std::vector<HistoryRecord>& records, const HistoryHeading& heading,
             int firstX, int lastX, ArchiveTable& table, std::vector<SvgChart>& charts) {
  // The table is written with the locale's separator; the chart cells further down are asked for
  // with a dot.
  const char sep = ReportSeparator();
  table.columns = HistoryColumns(heading);
  // x simply counts up from firstX, so the slots must come in order, one for each hour or day,
  // those without a record included.
  const std::vector<HistorySlot> slots = HistorySlots(period, records);
  struct Panel {
    const char* title;
    ColumnUnit unit;
    int cells[2];
  };
  const Panel panels[] = {{"Температуры", ColumnUnit::Temperature, {kCellT1, kCellT2}},
                          {"Расходы", ColumnUnit::Flow, {kCellFlow1, kCellFlow2}},
                          {"Тепло", ColumnUnit::Heat, {kCellW1, kCellW2}}};
  // charts must come in empty, because the loop over the slots addresses them as charts[k], with k
  // the panel's place in this array.
  for (const Panel& p : panels) {
    SvgChart c;
    c.title = std::string(p.title) + ", " + ColumnUnitText(p.unit, heading.volume, heading.unit.text);
    c.firstX = firstX;
    c.lastX = lastX;
    for (const int cell : p.cells)
      c.lines.push_back({heading.volume ? kArchiveColumns[cell].volumeName : kArchiveColumns[cell].massName, {}});
    charts.push_back(std::move(c));
  }
  int x = firstX;
  for (const HistorySlot& slot : slots) {
    ArchiveTable::Row row;
    row.label = slot.label;
    // A slot without a record still gets its row, with the label alone and stored left false.
    if (slot.record) {
      const HistoryRecord& r = *slot.record;
      row.stored = true;
      row.cells = HistoryCells(r.record, heading, sep);
      // The word counts only if it was read, read well and is not zero; a failed word does not
      // mark the hour as abnormal.
      const bool abnormal = r.wordRead && r.record.wordOk && r.record.word != 0;
      if (abnormal) {
        row.abnormal = AbnormalText(r.record.word);
        // An empty text means "no flags" to the page, so a word whose flags have no text is shown
        // as a star.
        if (row.abnormal.empty()) row.abnormal = "*";
        for (SvgChart& c : charts) c.abnormal.push_back(x);
      }
      const auto cells = ChartRowCells(r.record, heading.format, '.');
      for (std::size_t k = 0; k < std::size(panels); ++k)
        for (std::size_t l = 0; l < 2; ++l) {
          const ChartCell& cell = cells[static_cast<std::size_t>(panels[k].cells[l])];
          // A failed cell is pushed as well, with drawn false: ChartSvg needs that point to break
          // the line there.
          charts[k].lines[l].points.push_back({x, cell.value, cell.drawn});
        }
    }
    table.rows.push_back(std::move(row));
    ++x;
  }
}

// Splits CSV text into rows and cells: semicolons between cells, quotes around a cell that holds
// special characters, a doubled quote for a quote inside. The line a;"b;""c""" gives the cells a
// and b;"c". Outside quotes a carriage return is dropped, so both kinds of line end work.
std::vector<std::vector<std::string>> ParseCsv(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  // Skips the three bytes of a UTF-8 byte order mark, which would otherwise stick to the first
  // cell.
  std::size_t i = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') cell += '"', ++i;
      else if (c == '"') quoted = false;
      else cell += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ';') {
      // A moved-from string has no specified content, so it is cleared before the next cell is
      // collected.
      row.push_back(std::move(cell)), cell.clear(), any = true;
    } else if (c == '\r') {
    } else if (c == '\n') {
      row.push_back(std::move(cell)), cell.clear();
      rows.push_back(std::move(row)), row.clear();
      any = false;
    } else {
      cell += c, any = true;
    }
  }
  // Keeps a last line that has no line end. any is false right after a line end, so a text that
  // closes with one gets no extra empty row.
  if (any || !cell.empty()) row.push_back(cell), rows.push_back(row);
  return rows;
}

}  // namespace

// Gathers a month when it has no entry yet (at is 0), when the entry is kMonthCacheS old, or when
// the last attempt failed, so an error is retried on the next call and not kept. The result is a
// reference into the cache: a later gathering of the same month writes over it, so copy what must
// last longer.
const summary::StoredMonth& MonthCache::Get(ReadingStore& store, const Month& month, std::int64_t nowS) {
  Entry& e = entries_[month.Text()];
  if (e.at == 0 || nowS - e.at >= kMonthCacheS || !e.data.error.isEmpty()) {
    // As talvarc-cli summary takes them by default, at this moment.
    summary::MonthOptions options;
    // Local time, as the fields of PcDateTime are filled from it one by one.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(nowS);
    options.now = PcDateTime{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                             t.time().second()};
    options.separator = ReportSeparator();
    e.data = summary::GatherMonth(store, month.year, month.month, options);
    e.at = nowS;
  }
  return e.data;
}

// find, not [], so that asking does not add an entry. 0 means the month was not gathered.
std::int64_t MonthCache::GatheredAt(const Month& month) const {
  const auto it = entries_.find(month.Text());
  return it == entries_.end() ? 0 : it->second.at;
}

// The cells take a single char as separator, so a decimal point that is not exactly one byte in
// cp1251 falls back to a dot. A locale with a decimal comma gives a comma.
char ReportSeparator() {
  const std::string bytes = Cp1251(QLocale().decimalPoint().toStdString());
  return bytes.size() == 1 ? bytes[0] : '.';
}

std::string Month::Text() const { return std::to_string(year) + "-" + Two(month); }

// The %c at the end catches leftovers: "2026-12" fills two fields and passes, "2026-1x" fills
// three and is refused. "2026-1" already fails on its size.
std::optional<Month> ParseMonth(const std::string& text) {
  int y = 0, m = 0;
  char tail = 0;
  if (text.size() != 7 || std::sscanf(text.c_str(), "%4d-%2d%c", &y, &m, &tail) != 2) return std::nullopt;
  if (y < 2000 || y > 2099 || m < 1 || m > 12) return std::nullopt;
  return Month{y, m};
}

std::optional<PcDateTime> ParseDay(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  // The month is checked before DaysInMonth is called, so "2026-13-01" is refused without asking
  // for the days of month 13.
  if (y < 2000 || y > 2099 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return PcDateTime{y, m, d, 0, 0, 0};
}

// Two passes: the first makes a row for each meter and notes its place, the second hangs the
// attention texts on those rows. An item whose serial and node match no meter of the month is left
// out.
Gathered<std::vector<FleetRow>> GatherFleet(const summary::StoredMonth& gathered) {
  Gathered<std::vector<FleetRow>> out;
  if (!gathered.error.isEmpty()) return {{}, gathered.error};
  const CounterDivisor divisor;
  // A meter is its serial at its node: one serial may be at two nodes.
  std::map<std::pair<std::string, std::string>, std::size_t> byMeter;
  for (const summary::MeterMonth& m : gathered.meters) {
    const summary::MeterFigures f = summary::Figures(m, divisor);
    // An index and not a pointer, because push_back may move the rows. It is taken before the
    // push, so it is the place the new row will get.
    byMeter[{m.serial, m.node}] = out.data.size();
    out.data.push_back({m.node, m.serial, m.lastRead, f.missingDays, f.counted, {}});
  }
  for (const summary::AttentionItem& item : gathered.attention)
    if (const auto it = byMeter.find({item.serial, item.name}); it != byMeter.end())
      out.data[it->second].attention.push_back(item.what);
  return out;
}

// Without a node, the serial's meters at all nodes come back; with one, only those at exactly that
// node. An empty string is a node too: it keeps the meters stored with an empty node name and is
// not the same as nullopt. No match is an empty list, not an error.
Gathered<std::vector<StoredMeter>> MetersNamed(ReadingStore& store, const std::string& serial,
                                               const std::optional<std::string>& node) {
  StoreRows<StoredMeter> meters = MetersOfSerial(store, serial);
  if (!meters.error.isEmpty()) return {{}, meters.error};
  if (node) std::erase_if(meters.rows, [&](const StoredMeter& m) { return m.node != *node; });
  return {std::move(meters.rows), {}};
}

// Collects a meter's page in steps: identification, current values, jobs, clock, the day's hours,
// the month's days. Any read that fails drops what was gathered before it. Having nothing stored
// is no error; the matching fields then just stay empty.
Gathered<MeterPageData> GatherMeter(ReadingStore& store, const StoredMeter& meter, const PcDateTime& day,
                                    const Month& month) {
  Gathered<MeterPageData> out;
  MeterPageData& d = out.data;
  d.serial = meter.serial;
  d.node = meter.node;
  d.day = DayText(day);
  d.month = month.Text();

  const auto identification = LastIdentification(store, meter);
  if (!identification.error.isEmpty()) return {{}, identification.error};
  // One heading for the whole page: the energy unit, the current values and both archives are
  // shown by it.
  const HistoryHeading heading = HeadingFromIdentification(identification.rows);
  // A parameter that was not stored gets no line, while one whose reading failed gets a line with
  // "-".
  for (const ParameterName& p : kParameterNames)
    for (const StoredValue& v : identification.rows)
      if (v.bank == ValueBank::Parameter && v.index == p.index) {
        std::string value = v.ok ? Number(v.value) : kNotRead;
        if (v.ok && p.index == kEnergyUnitParameter) value += " (" + heading.unit.text + ")";
        d.identification.emplace_back(p.name, value);
      }

  const auto current = LastCurrentValues(store, meter);
  if (!current.error.isEmpty()) return {{}, current.error};
  if (!current.rows.empty()) {
    // A copy, so the heading stays as it was for the archives below. The rows of the last job are
    // then stored into it, at the base of their bank plus their index.
    MeterValueTable values = heading.values;
    for (const StoredValue& v : current.rows.front().values)
      values.Store((v.bank == ValueBank::Current ? MeterValueTable::kCurrentBase : MeterValueTable::kCounterBase) + v.index,
                   Reading<double>{v.value, v.ok});
    d.currentAt = current.rows.front().endedAt;
    std::vector<CurrentReading> readings = CurrentValueReadings(values, heading.format);
    for (const CurrentReading& c : CounterReadings(values, heading.format, CounterDivisor{})) readings.push_back(c);
    for (const CurrentReading& c : readings) {
      char buf[64];
      // Negative decimals mean that none were set, and two are used: 12.3456 shows as 12.35.
      std::snprintf(buf, sizeof buf, "%.*f", c.decimals < 0 ? 2 : c.decimals, c.shown);
      d.current.push_back({c.name, c.ok ? buf : kNotRead, c.unit});
    }
  }
  const auto jobs = MeterJobs(store, meter, kJobsShown);
  if (!jobs.error.isEmpty()) return {{}, jobs.error};
  for (const StoredJobEntry& j : jobs.rows) {
    // A kind that is not in kJobNames keeps its stored name.
    std::string kind = j.kind;
    for (const auto& [name, text] : kJobNames)
      if (j.kind == name) kind = text;
    d.jobs.push_back({kind, j.startedAt, j.endedAt, j.line, j.picked, j.failures});
  }

  const auto clock = LastMeterClock(store, meter);
  if (!clock.error.isEmpty()) return {{}, clock.error};
  // If the meter's clock was not read well, clockKnown stays false and the three clock texts stay
  // empty.
  if (!clock.rows.empty() && clock.rows.front().meter.ok) {
    const StoredClock& c = clock.rows.front();
    d.clockKnown = true;
    d.meterClock = DateTimeText(summary::MeterTime(c.meter));
    d.pcClock = DateTimeText(c.pc);
    // To a tenth of a minute, with its sign; under a twentieth is "0.0", never "-0.0".
    const double tenths = std::round(summary::ClockDifferenceMinutes(c.meter, c.pc) * 10.0);
    char buf[64];
    // -0.04 min rounds to minus zero tenths, which equals 0, so a plain 0.0 is printed without a
    // sign; 1.26 min becomes 13 tenths and prints as +1.3.
    std::snprintf(buf, sizeof buf, tenths == 0 ? "%.1f мин" : "%+.1f мин", tenths == 0 ? 0.0 : tenths / 10.0);
    d.offset = buf;
  }

  const HistoryPeriod hours{ArchiveKind::Hourly, RecordStamp{day.year, day.month, day.day, 0},
                            RecordStamp{day.year, day.month, day.day, 23}};
  const auto hourly = StoredRecords(store, meter, ArchiveKind::Hourly, hours.from, hours.to);
  if (!hourly.error.isEmpty()) return {{}, hourly.error};
  Archive(hours, hourly.rows, heading, 0, 23, d.hourly, d.hourlyCharts);

  const int days = DaysInMonth(month.year, month.month);
  // Day records are addressed by hour 23 of their day, at both ends of the period; with hour 0 the
  // stamps would not fit. The slots run from 1 to the month's last day, as do the charts.
  const HistoryPeriod daily{ArchiveKind::Daily, RecordStamp{month.year, month.month, 1, 23},
                            RecordStamp{month.year, month.month, days, 23}};
  const auto dailyRows = StoredRecords(store, meter, ArchiveKind::Daily, daily.from, daily.to);
  if (!dailyRows.error.isEmpty()) return {{}, dailyRows.error};
  Archive(daily, dailyRows.rows, heading, 1, days, d.daily, d.dailyCharts);
  return out;
}

Gathered<SummaryPageData> GatherSummary(const summary::StoredMonth& gathered, const Month& month) {
  Gathered<SummaryPageData> out;
  if (!gathered.error.isEmpty()) return {{}, gathered.error};
  const CounterDivisor divisor;
  const char sep = ReportSeparator();
  out.data.month = month.Text();
  for (const std::string& line : summary::SummaryLines(month.year, month.month, gathered.meters, divisor, sep))
    out.data.reportText += line + "\n";
  // The page's table is parsed back from the CSV download's own text, so the two show the same
  // cells. The loop below then drops rows of fewer than three cells until the heading is in front,
  // where SummaryPage expects it. If no row is that wide, the table ends up empty and the page
  // leaves it out.
  out.data.table = ParseCsv(summary::SummaryCsv(month.year, month.month, gathered.meters, divisor, sep));
  // The title and period lines above the heading: the page has its own title, the report below has both.
  while (!out.data.table.empty() && out.data.table.front().size() < 3) out.data.table.erase(out.data.table.begin());
  out.data.attentionText = summary::AttentionText(gathered.attention);
  return out;
}

Gathered<std::vector<AttentionRow>> GatherAttention(const summary::StoredMonth& gathered, const Month& month) {
  Gathered<std::vector<AttentionRow>> out;
  if (!gathered.error.isEmpty()) return {{}, gathered.error};
  for (const summary::AttentionItem& item : gathered.attention) {
    AttentionRow row;
    // The key is made from the month, the meter, the kind and the start, not from the text of the
    // item. The fields about an acknowledgement keep their defaults here.
    row.key = AttentionKey(month.Text(), item.serial, item.name, summary::AttentionKindName(item.kind),
                           summary::SinceText(item.since));
    row.node = item.name;
    row.serial = item.serial;
    row.kind = summary::AttentionKindName(item.kind);
    row.what = item.what;
    row.since = summary::SinceText(item.since);
    out.data.push_back(std::move(row));
  }
  return out;
}

// Lists the latest rounds and the nodes that can be asked for. The summaries are walked from the
// back, to put the newest first, and the walk stops at kRoundsShown. The notice stays empty here.
Gathered<RoundsPageData> GatherRounds(ReadingStore& store) {
  // A node's state in the rows, as the page names it.
  static constexpr std::pair<const char*, const char*> kStates[] = {
      {"pending", "ждет"}, {"leased", "опрашивается"}, {"done", "опрошен"}, {"failed", "не опрошен"}};
  Gathered<RoundsPageData> out;
  const auto rounds = poll::RoundSummaries(store);
  if (!rounds.error.isEmpty()) return {{}, rounds.error};
  for (auto it = rounds.rows.rbegin(); it != rounds.rows.rend() && out.data.rounds.size() < kRoundsShown; ++it) {
    const poll::RoundSummary& r = *it;
    // Filled by position: the five counts are ints side by side, so a changed order in RoundRow
    // would still compile and show wrong figures.
    RoundRow row{r.name, r.jobs, r.created, r.ended, r.total, r.done, r.failed, r.leased, r.pending, {}, {}};
    // Gives a text such as "pc1: 2, ?: 1", where the question mark stands for an empty host name.
    for (const auto& [host, count] : r.leasedByHost)
      row.hosts += (row.hosts.empty() ? "" : ", ") + (host.empty() ? std::string("?") : host) + ": " + std::to_string(count);
    // Only a round without an end has its nodes read, which saves a query for each finished one.
    if (r.ended.empty()) {
      const auto nodes = poll::RoundNodes(store, QString::fromStdString(r.name));
      if (!nodes.error.isEmpty()) return {{}, nodes.error};
      for (const poll::RoundNodeRow& n : nodes.rows) {
        std::string state = n.state;
        for (const auto& [name, text] : kStates)
          if (n.state == name) state = text;
        row.nodes.push_back({n.name, state, n.host, n.lastError, n.tries, n.failures});
      }
    }
    out.data.rounds.push_back(std::move(row));
  }
  // Fills the list of nodes through the reference; if it fails, the rounds gathered above are
  // dropped too.
  if (const poll::StoreAnswer a = poll::PollableNodes(store, out.data.nodes); !a.Ok()) return {{}, a.error};
  return out;
}

// The hours 0 to 23 of one day as CSV. The heading is the one chosen for this period, so its error
// is checked before the records are read.
Gathered<std::string> HourlyCsv(ReadingStore& store, const StoredMeter& meter, const PcDateTime& day) {
  const HistoryPeriod period{ArchiveKind::Hourly, RecordStamp{day.year, day.month, day.day, 0},
                             RecordStamp{day.year, day.month, day.day, 23}};
  QString error;
  const HistoryHeading heading = Heading(store, meter, period, error);
  if (!error.isEmpty()) return {{}, error};
  const auto rows = StoredRecords(store, meter, period.kind, period.from, period.to);
  if (!rows.error.isEmpty()) return {{}, rows.error};
  return {HistoryCsv(meter.serial, period, HistorySlots(period, rows.rows), heading, ReportSeparator()), {}};
}

Gathered<std::string> DailyCsv(ReadingStore& store, const StoredMeter& meter, const Month& month) {
  const HistoryPeriod period{ArchiveKind::Daily, RecordStamp{month.year, month.month, 1, 23},
                             RecordStamp{month.year, month.month, DaysInMonth(month.year, month.month), 23}};
  QString error;
  const HistoryHeading heading = Heading(store, meter, period, error);
  if (!error.isEmpty()) return {{}, error};
  const auto rows = StoredRecords(store, meter, period.kind, period.from, period.to);
  if (!rows.error.isEmpty()) return {{}, rows.error};
  return {HistoryCsv(meter.serial, period, HistorySlots(period, rows.rows), heading, ReportSeparator()), {}};
}

// The lines of the report in cp1251, each closed with a carriage return and a line feed.
Gathered<std::string> SummaryTextFile(const summary::StoredMonth& gathered, const Month& month) {
  if (!gathered.error.isEmpty()) return {{}, gathered.error};
  std::string bytes;
  for (const std::string& line :
       summary::SummaryLines(month.year, month.month, gathered.meters, CounterDivisor{}, ReportSeparator()))
    bytes += Cp1251(line) + "\r\n";
  return {bytes, {}};
}

Gathered<std::string> SummaryPdfFile(const summary::StoredMonth& gathered, const Month& month) {
  if (!gathered.error.isEmpty()) return {{}, gathered.error};
  QStringList lines;
  for (const std::string& line :
       summary::SummaryLines(month.year, month.month, gathered.meters, CounterDivisor{}, ReportSeparator()))
    lines << QString::fromStdString(line);
  // The month is padded to two digits: March 2026 gives svodka_2026_03.txt.
  const QString name = QStringLiteral("svodka_%1_%2.txt").arg(month.year).arg(month.month, 2, 10, QLatin1Char('0'));
  const QByteArray pdf = ReportPdfBytes(lines, name);
  // ReportPdfBytes gives no reason, so empty bytes are turned into an error text here.
  if (pdf.isEmpty()) return {{}, QString::fromUtf8(kPdfFailed)};
  return {pdf.toStdString(), {}};
}

Gathered<std::string> SummaryCsvFile(const summary::StoredMonth& gathered, const Month& month) {
  if (!gathered.error.isEmpty()) return {{}, gathered.error};
  return {summary::SummaryCsv(month.year, month.month, gathered.meters, CounterDivisor{}, ReportSeparator()), {}};
}

// One compact array with an object for each stored meter. The id tells apart two meters that show
// the same serial.
Gathered<std::string> MetersJson(ReadingStore& store) {
  const StoreRows<StoredMeter> meters = StoredMeters(store);
  if (!meters.error.isEmpty()) return {{}, meters.error};
  QJsonArray array;
  for (const StoredMeter& m : meters.rows)
    array.append(QJsonObject{{QStringLiteral("serial"), QString::fromStdString(m.serial)},
                             {QStringLiteral("node"), QString::fromStdString(m.node)},
                             {QStringLiteral("id"), static_cast<qint64>(m.id)}});
  return {QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString(), {}};
}

Gathered<std::string> HistoryJson(ReadingStore& store, const StoredMeter& meter, ArchiveKind kind,
                                  const std::string& periodText, QString* usage) {
  const std::optional<HistoryPeriod> period = ParseHistoryPeriod(kind, periodText, usage);
  // A period that cannot be parsed returns with both the data and the error empty. Success gives
  // at least "[]", so empty data without an error means that the period text was wrong.
  if (!period) return {};
  QString error;
  const HistoryHeading heading = Heading(store, meter, *period, error);
  if (!error.isEmpty()) return {{}, error};
  const auto rows = StoredRecords(store, meter, kind, period->from, period->to);
  if (!rows.error.isEmpty()) return {{}, rows.error};
  // The same objects as talvarc-cli history --json, one array instead of lines.
  const std::string lines = HistoryJsonLines(meter.serial, HistorySlots(*period, rows.rows), heading);
  std::string json = "[";
  std::size_t start = 0;
  bool first = true;
  // Joins the lines with commas: two lines {a} and {b} become [{a},{b}], and no lines at all
  // become []. Empty lines are skipped, so a closing line end leaves no stray comma.
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    // The last line may lack its line end; it then runs to the end of the text.
    if (end == std::string::npos) end = lines.size();
    if (end > start) {
      if (!first) json += ",";
      json.append(lines, start, end - start);
      first = false;
    }
    start = end + 1;
  }
  json += "]";
  return {json, {}};
}

}  // namespace talvik::web
