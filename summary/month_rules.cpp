/*
 * Tests each meter's month against a table of rules and words what fails. A rule reads the
 * RuleInput and appends zero or more findings, each with a text for the attention list, a mark for
 * the summary table (empty when it has none) and the time it counts from. MonthAttention computes
 * a meter's figures once, runs the whole table on them and turns the findings into items; Findings
 * and TableText run just the rules of one TableMark. The table's order is therefore the order of
 * the output for a meter.
 */
#include "month_rules.h"

#include <cmath>
#include <cstdio>

#include "report_parts.h"
#include "summary_items.h"
#include "text_format.h"

namespace talvik::summary {

namespace {

const char kNoIdentification[] = "нет исправной идентификации";
const char kIdentifiedAfter[] = "исправная идентификация только после периода: %s (единицы и знаки по ней)";
const char kFormatChanged[] = "формат прибора изменился %s: %s";
const char kNoSnapshot[] = "нет показаний интеграторов на %s 24:00";
const char kFailedSnapshot[] = "показания интеграторов на %s 24:00 со сбоем обмена";
const char kBackwards[] = "требует проверки: %s уменьшился с %s до %s";
const char kMissingDays[] = "нет суточных данных за %d дн.: %s";
const char kMissingDaysCells[] = "Тнс: нет данных за %d дн.";
const char kClockAfter[] = "%s (после периода)";
const char kMainsOff[] = "сеть отключалась (Тс меньше 24 ч): %d дн.: %s";
const char kNoConsumption[] = "нет потребления тепла при наработке В1 или В2: %d дн.: %s";
const char kNotRead[] = "не считывался более %d дн.: последнее чтение без сбоев %s";
const char kNeverRead[] = "не считывался более %d дн.: нет ни одного чтения без сбоев";
const char kAbnormalDays[] = "%s: %s";
const char kMonthly[] = "месячная запись на %s расходится с интеграторами: %s";
const char kMonthlyItem[] = "%s %s ч (по интеграторам %s ч)";
const char kClash[] = "%s с номером %s: узлы %s";
// How many meters share the serial, as the list says it.
const char* const kMeterCounts[] = {"", "", "два прибора", "три прибора", "четыре прибора"};
const char kManyMeters[] = "%d приборов";

// 24 hours at 10000 ticks each, the same scale on which 100 ticks make 0.01 h.
constexpr int kDayTicks = 240000;
constexpr double kHourRounding = 100;  // 0.01 h: the last digit the hours print

template <class... A>
std::string Format(const char* format, A... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

PcDateTime DayStart(const PcDateTime& d) { return PcDateTime{d.year, d.month, d.day, 0, 0, 0}; }

std::string Hours(double ticks, char sep) { return FormatFixed(ticks / kTicksPerHour, 1, 2, sep); }

// Each rule's test.
PcDateTime ParseStamp(const std::string& t) {
  PcDateTime d;
  // 19 is the length of "YYYY-MM-DD hh:mm:ss". A shorter text, the empty one included, returns a
  // default PcDateTime, and anything after the seconds is ignored.
  if (t.size() >= 19)
    std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second);
  return d;
}

void NoIdentification(const RuleInput& in, std::vector<Finding>& found) {
  const MeterMonth& m = in.Meter();
  if (!m.identified) {
    // Without identification the row is marked as well. An identification made only after the
    // period still serves for units and decimals, so that case goes to the list with an empty mark
    // and the date of that identification.
    found.push_back({kNoIdentification, kNoIdentification, m.period.first});
  } else if (!m.identifiedAfter.empty()) {
    const PcDateTime at = ParseStamp(m.identifiedAfter);
    found.push_back({Format(kIdentifiedAfter, DateText(at).c_str()), {}, at});
  }
}

void FormatChanged(const RuleInput& in, std::vector<Finding>& found) {
  for (const FormatChange& c : in.Meter().formatChanges) {
    const PcDateTime at = ParseStamp(c.at);
    found.push_back({Format(kFormatChanged, DateText(at).c_str(), c.what.c_str()), {}, at});
  }
}

void Snapshots(const RuleInput& in, std::vector<Finding>& found) {
  const MeterMonth& m = in.Meter();
  // Run for both ends of the period, so a month can yield two findings. An absent snapshot and one
  // that is present but incomplete get different texts; a complete one yields nothing.
  const auto check = [&](const std::optional<IntegratorSnapshot>& s, const PcDateTime& day) {
    if (s && Complete(*s)) return;
    const std::string text = Format(s ? kFailedSnapshot : kNoSnapshot, DateText(day).c_str());
    found.push_back({text, text, DayStart(day)});
  };
  check(m.start, OpeningDay(m.period));
  check(m.end, m.period.last);
}

void CounterBackwards(const RuleInput& in, std::vector<Finding>& found) {
  for (const Backwards& b : in.figures.backwards) {
    // Both readings are printed with the counter's own number of decimals, so that they can be
    // compared. The finding is dated to the period's first day.
    const std::string text = Format(kBackwards, kCounterNames[b.item],
                                    FormatFixed(b.from, 1, b.decimals, in.settings.separator).c_str(),
                                    FormatFixed(b.to, 1, b.decimals, in.settings.separator).c_str());
    found.push_back({text, text, in.Meter().period.first});
  }
}

// The days of the period whose record passes the test.
template <class Test>
std::vector<PcDateTime> DaysWhere(const MeterMonth& m, Test test) {
  // m.days is matched to the calendar by position: element d belongs to the period's day d, and an
  // absent record is an empty optional, not a gap. The loop stops at the shorter of the two. The
  // result may be empty, so callers check that before they use front().
  const std::vector<PcDateTime> all = PeriodDays(m.period);
  std::vector<PcDateTime> days;
  for (std::size_t d = 0; d < m.days.size() && d < all.size(); ++d)
    if (test(m.days[d])) days.push_back(all[d]);
  return days;
}

void DailyRecords(const RuleInput& in, std::vector<Finding>& found) {
  const std::vector<PcDateTime> days =
      DaysWhere(in.Meter(), [](const std::optional<ArchiveRecord>& r) { return !r || !Complete(*r); });
  if (days.empty()) return;
  const int n = static_cast<int>(days.size());
  // The list gets the count with the days themselves, the table cells only the count, and the
  // finding dates from the first such day.
  found.push_back({Format(kMissingDays, n, DaysText(days).c_str()), Format(kMissingDaysCells, n), DayStart(days.front())});
}

void Clock(const RuleInput& in, std::vector<Finding>& found) {
  const MeterMonth& m = in.Meter();
  const ClockSeen* worst = nullptr;
  // Keeps the reading with the largest difference in either direction: with a tolerance of 5,
  // readings of +9 and -12 minutes report the -12. On a tie the earlier element stays. Readings
  // whose clock value is not ok are passed over.
  for (const ClockSeen& c : m.clocks)
    if (c.meter.ok && ClockOff(c.meter, c.pc, in.settings.clockToleranceMin) &&
        (worst == nullptr ||
         std::fabs(ClockDifferenceMinutes(c.meter, c.pc)) > std::fabs(ClockDifferenceMinutes(worst->meter, worst->pc))))
      worst = &c;
  if (worst != nullptr) {
    found.push_back({ClockOffText(worst->meter, worst->pc), {}, worst->pc});
    return;
  }
  // A reading from after the period counts only when the period has none at all; a reading within
  // tolerance inside the period is enough to keep the later one out.
  if (m.clocks.empty() && m.clockAfter && m.clockAfter->meter.ok &&
      ClockOff(m.clockAfter->meter, m.clockAfter->pc, in.settings.clockToleranceMin))
    found.push_back({Format(kClockAfter, ClockOffText(m.clockAfter->meter, m.clockAfter->pc).c_str()), {},
                     m.clockAfter->pc});
}

void MainsOff(const RuleInput& in, std::vector<Finding>& found) {
  // Absent records and failed values are not taken for an outage; DailyRecords deals with missing
  // and incomplete days. A full day of exactly 240000 ticks passes, 239900 is reported.
  const std::vector<PcDateTime> days = DaysWhere(in.Meter(), [](const std::optional<ArchiveRecord>& r) {
    return r && r->ok[kTcItem] && r->items[kTcItem] < kDayTicks;
  });
  if (!days.empty())
    found.push_back({Format(kMainsOff, static_cast<int>(days.size()), DaysText(days).c_str()), {}, DayStart(days.front())});
}

void NoConsumption(const RuleInput& in, std::vector<Finding>& found) {
  const std::vector<PcDateTime> days = DaysWhere(in.Meter(), [](const std::optional<ArchiveRecord>& r) {
    if (!r) return false;
    // Hours and heat are paired by position in kHoursItems and kHeatItems. One pair with running
    // hours and exactly zero heat is enough to report the day, and both values must have been read
    // without failure, or a failed read could pass for zero consumption.
    for (int s = 0; s < 2; ++s) {
      const auto hours = static_cast<std::size_t>(kHoursItems[s]), heat = static_cast<std::size_t>(kHeatItems[s]);
      if (r->ok[hours] && r->ok[heat] && r->items[hours] > 0 && r->items[heat] == 0) return true;
    }
    return false;
  });
  if (!days.empty())
    found.push_back(
        {Format(kNoConsumption, static_cast<int>(days.size()), DaysText(days).c_str()), {}, DayStart(days.front())});
}

long long Seconds(const PcDateTime& t) {
  return static_cast<long long>(std::llround(ToDateNumber(DayStart(t)))) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

void NotRead(const RuleInput& in, std::vector<Finding>& found) {
  const MeterMonth& m = in.Meter();
  // Up to the period's end, or now when that comes first.
  PcDateTime end = m.period.last;
  end.hour = 23, end.minute = 59, end.second = 59;
  // The earlier of the two moments is used. Measured to the end of a month still running, a meter
  // read today would look unread for the days that have not come yet.
  const PcDateTime reference = Seconds(in.settings.now) < Seconds(end) ? in.settings.now : end;
  const int n = in.settings.notReadDays;
  if (m.lastCleanJob.empty()) {
    found.push_back({Format(kNeverRead, n), {}, m.period.first});
    return;
  }
  const PcDateTime last = ParseStamp(m.lastCleanJob);
  // Strictly more than n days: with n = 3 a gap of 259200 s is still accepted and 259201 s is
  // reported. The first 16 characters of the stamp leave out its seconds.
  if (Seconds(reference) - Seconds(last) > static_cast<long long>(n) * 86400)
    found.push_back({Format(kNotRead, n, m.lastCleanJob.substr(0, 16).c_str()), {}, last});
}

void Abnormal(const RuleInput& in, std::vector<Finding>& found) {
  std::uint32_t word = 0;
  // The test also collects: while DaysWhere picks the days, it joins their flags into word. Days
  // with words 1 and 4 give the labels of 5 and a count of 2. The word must therefore be read only
  // after DaysWhere has returned.
  const std::vector<PcDateTime> days = DaysWhere(in.Meter(), [&word](const std::optional<ArchiveRecord>& r) {
    if (!r || !r->wordOk || r->word == 0) return false;
    word |= r->word;
    return true;
  });
  if (days.empty()) return;
  const std::string text = AbnormalItemText(kInDailyArchive, word, static_cast<int>(days.size()));
  found.push_back({Format(kAbnormalDays, text.c_str(), DaysText(days).c_str()), {}, DayStart(days.front())});
}

void MonthlyRecord(const RuleInput& in, std::vector<Finding>& found) {
  const MeterMonth& m = in.Meter();
  // Growth is a difference of two snapshots, so it can be compared only when both ends are good.
  if (!m.monthly || !in.figures.startGood || !in.figures.endGood) return;
  std::string parts;
  for (int item : kTimeItems) {
    const auto i = static_cast<std::size_t>(item);
    if (!m.monthly->ok[i]) continue;
    const double integrators = in.figures.growth[item];
    // Both sides are in ticks, and a gap of up to 100 is left to rounding: 7440000 against 7439900
    // passes, against 7439899 it is reported. The items that differ are joined into one finding.
    if (std::fabs(m.monthly->items[i] - integrators) <= kHourRounding) continue;
    parts += (parts.empty() ? "" : ", ") + Format(kMonthlyItem, kCounterNames[item],
                                                   Hours(m.monthly->items[i], in.settings.separator).c_str(),
                                                   Hours(integrators, in.settings.separator).c_str());
  }
  if (!parts.empty())
    found.push_back({Format(kMonthly, DateText(m.period.last).c_str(), parts.c_str()), {}, DayStart(m.period.last)});
}

// Two or more meters of the store under one serial: said once, at the first of them.
void SerialClash(const RuleInput& in, std::vector<Finding>& found) {
  const std::string& serial = in.Meter().serial;
  std::string nodes;
  int count = 0;
  for (std::size_t i = 0; i < in.meters.size(); ++i) {
    if (in.meters[i].serial != serial) continue;
    // The first meter found with this serial must be the one under test; if it is another, that
    // meter reports the clash and this one stays silent.
    if (count == 0 && i != in.index) return;
    nodes += (count++ > 0 ? ", " : "") + (in.meters[i].node.empty() ? std::string("-") : in.meters[i].node);
  }
  if (count < 2) return;
  // The count is the index into kMeterCounts. Its first two entries are empty because counts below
  // 2 have already returned; from 5 on the number is written in digits.
  const std::string meters = count <= 4 ? kMeterCounts[count] : Format(kManyMeters, count);
  found.push_back({Format(kClash, meters.c_str(), serial.c_str(), nodes.c_str()), {}, in.Meter().period.first});
}

}  // namespace

const std::vector<MonthRule>& MonthRules() {
  // Built once, on the first call. A rule marked None reaches the attention list but no table
  // text; the others do both.
  static const std::vector<MonthRule> rules{
      {AttentionKind::SerialClash, TableMark::None, SerialClash},
      {AttentionKind::NoIdentification, TableMark::Row, NoIdentification},
      {AttentionKind::FormatChanged, TableMark::None, FormatChanged},
      {AttentionKind::Snapshot, TableMark::Row, Snapshots},
      {AttentionKind::CounterBackwards, TableMark::Row, CounterBackwards},
      {AttentionKind::DailyRecords, TableMark::AbnormalCells, DailyRecords},
      {AttentionKind::NotRead, TableMark::None, NotRead},
      {AttentionKind::Clock, TableMark::None, Clock},
      {AttentionKind::MainsOff, TableMark::None, MainsOff},
      {AttentionKind::NoConsumption, TableMark::None, NoConsumption},
      {AttentionKind::MonthlyRecord, TableMark::None, MonthlyRecord},
      {AttentionKind::Abnormal, TableMark::None, Abnormal},
  };
  return rules;
}

std::vector<Finding> Findings(const RuleInput& in, TableMark mark) {
  std::vector<Finding> found;
  for (const MonthRule& rule : MonthRules())
    if (rule.mark == mark) rule.test(in, found);
  return found;
}

std::string TableText(const RuleInput& in, TableMark mark) {
  std::string text;
  // The separator depends on the text so far, not on the mark being added. NoIdentification can
  // return an empty mark and does no harm because it is the first Row rule; after another rule's
  // mark it would leave a stray "; ".
  for (const Finding& f : Findings(in, mark)) text += (text.empty() ? "" : "; ") + f.mark;
  return text;
}

std::vector<AttentionItem> MonthAttention(const std::vector<MeterMonth>& meters, const CounterDivisor& divisor,
                                          const RuleSettings& settings) {
  std::vector<AttentionItem> items;
  for (std::size_t i = 0; i < meters.size(); ++i) {
    // Computed before the rules run, since CounterBackwards and MonthlyRecord read the figures.
    const MeterFigures figures = Figures(meters[i], divisor);
    const RuleInput in{meters, i, figures, divisor, settings};
    for (const MonthRule& rule : MonthRules()) {
      // A fresh vector for each rule, because a Finding does not carry its kind; the kind is taken
      // from the rule that produced it. Node number 0 marks a meter of the store, and the
      // finding's table mark is not used here.
      std::vector<Finding> found;
      rule.test(in, found);
      for (Finding& f : found)
        items.push_back(AttentionItem{0, meters[i].node, meters[i].serial, rule.kind, std::move(f.what), f.since});
    }
  }
  return items;
}

}  // namespace talvik::summary
