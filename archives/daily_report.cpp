// The daily job (Button11): the daily records of a month, the integrators
// at its end and their growth since the end of the previous month.
#include "archive_csv.h"
#include "archive_fetch.h"
#include "archive_jobs.h"
#include "archive_plans.h"
#include "job_failures.h"
#include "meter_parameters.h"
#include "report_parts.h"
#include "text_format.h"

namespace talvik {

namespace {

using namespace archive_report;

constexpr int kProgressPerDay = 3;
constexpr ReportFile kFile = ReportFile::Daily;

const std::string kReadingText = "Считывание суточных архивов";
const std::string kTitle = "Протокол среднесуточных значений за месяц:";
const std::string kMassHeading =
    "| Сут |   M1,  |   M2,  |   M3,  |   M4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|    W1,  |    W2,  |   B1, |   B2, |   Тс, |";
const std::string kVolumeHeading =
    "|     |   G1,  |   G2,  |   G3)  |   G4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|    W1,  |    W2,  |   B1, |   B2, |   Тс, |";
const std::string kMonthEndHeading = "Значение интеграторов на конец месяца:";
const std::string kDayEndHeading = "Значение интеграторов на 23 час 59 мин 59 сек ";
const std::string kMonthGrowthHeading = "Прирост интеграторов за месяц:";
const std::string kDayGrowthHeading = "Прирост интеграторов c начала месяца на 23 час 59 мин 59 сек ";  // c Latin
const std::string kDayClose = " числа:";
const std::string kMassGroup = "Потребленная масса энергоносителя:";
const std::string kHeatGroup = "Тепловая энергия:";
const std::string kWorkGroup = "Время наработки:";
const std::string kMainsGroup = "Время сети:";
const std::string kChannelLabels[4] = {"М1 : ", "М2 : ", "М3 : ", "М4 : "};  // М Cyrillic
const std::string kDayTableHeading = "| Сут |   Обозначение НС                             |";

// The integrator lines of one snapshot (the end values, or the growth):
// channels, Q1, Q2, В1, В2 in one group each, Tc apart.
void WriteChannelLines(ArchiveJobContext& ctx, const IntegratorSnapshot& v, char sep) {
  for (std::size_t c = 0; c < kChannelItems.size(); ++c) {
    ctx.files.WriteLine(kFile, ChannelLine(kChannelLabels[c], v.items[Index(kChannelItems[c])], static_cast<int>(c + 1),
                                           ctx.format, ctx.divisor, sep));
  }
}
void WriteHeatLines(ArchiveJobContext& ctx, const IntegratorSnapshot& v, char sep) {
  ctx.files.WriteLine(kFile, HeatLine(1, v.items[Index(ArchiveItem::W1)], ctx.unit, ctx.format, ctx.divisor, sep));
  ctx.files.WriteLine(kFile, HeatLine(2, v.items[Index(ArchiveItem::W2)], ctx.unit, ctx.format, ctx.divisor, sep));
}
void WriteWorkLines(ArchiveJobContext& ctx, const IntegratorSnapshot& v, char sep) {
  ctx.files.WriteLine(kFile, HoursLine(Texts().b1Label, v.items[Index(ArchiveItem::B1)], sep));
  ctx.files.WriteLine(kFile, HoursLine(Texts().b2Label, v.items[Index(ArchiveItem::B2)], sep));
}
void WriteMainsLine(ArchiveJobContext& ctx, const IntegratorSnapshot& v, char sep) {
  ctx.files.WriteLine(kFile, HoursLine(Texts().tcLabel, v.items[Index(ArchiveItem::Tc)], sep));
}

// The same values in the spreadsheet copy: a heading row, then one row each.
}  // namespace

JobResult RunDailyJob(ArchiveJobContext& ctx) {
  JobHost& host = ctx.host;
  const PcDateTime picked = host.PickedDate();
  const DailyPlan plan = MakeDailyPlan(picked, host.Now());
  ctx.files.RequireWritable(kFile);
  BeginArchiveJob(host, ctx.date, kReadingText, picked);
  const int days = plan.month.days;

  int failures = 0;
  for (int d = 1; d <= days; ++d) {
    FetchArchiveRecord(ctx.link, ArchiveKind::Daily, ArchiveStamp(plan.month, d, kDayRecordHour),
                       static_cast<std::uint16_t>(d), true, ctx.store);
    failures += ctx.store.records[static_cast<std::size_t>(d)].failedExchanges;
    host.SetProgress(kProgressPerDay * d);
  }
  host.SetProgress(100);

  const char sep = host.DecimalSeparator();
  const SharedTexts& t = Texts();
  ReportFileSet& files = ctx.files;
  const std::string title = kTitle + FormatInt4(picked.year) + "." + FormatInt2(picked.month);
  WriteHead(files, kFile, title, t.numberSerialLabel, kMassHeading, kVolumeHeading, t.longTimeUnitsTail, ctx.values,
            ctx.unit, sep);
  ArchiveCsv csv(sep);
  csv.AddHead(title, ctx.values.Parameter(kSerialNumberParameter), archive_csv::kDayColumn, IsVolumeArchive(ctx.values), ctx.unit);
  for (int d = 1; d <= days; ++d) {
    const ArchiveRecord& record = ctx.store.records[static_cast<std::size_t>(d)];
    files.WriteLine(kFile, DataRow(d, record, ctx.format, kLongTimeWidth, sep));
    csv.AddRecord(FormatInt2(d), record, ctx.format, true);
  }
  files.WriteLine(kFile, Rule(kClosingRule));

  const auto endSlot = static_cast<std::uint16_t>(plan.endDay);
  FetchIntegratorSnapshot(ctx.link, ArchiveStamp(plan.endMonth, plan.endDay, kDayRecordHour), endSlot, ctx.store);
  // Kept aside: the start snapshot may land in the same slot (E = L).
  const IntegratorSnapshot end = ctx.store.printedEnd = ctx.store.snapshots[endSlot];
  failures += end.failedExchanges;
  files.WriteLine(kFile, " ");
  // Both current-month headings name day E, the day the end values belong
  // to: the day before the picked one, or for the 1st the previous month's
  // last day (a day 00 would not be true).
  const std::string dayText = FormatInt2(plan.endDay) + kDayClose;
  const std::string endHeading = plan.currentMonth ? kDayEndHeading + dayText : kMonthEndHeading;
  files.WriteLine(kFile, endHeading);
  WriteChannelLines(ctx, end, sep);
  WriteHeatLines(ctx, end, sep);
  WriteWorkLines(ctx, end, sep);
  WriteMainsLine(ctx, end, sep);

  // The working date is left on the previous month, as the window expects.
  ctx.date.year = static_cast<std::uint16_t>(plan.previous.yy);
  ctx.date.month = static_cast<std::uint16_t>(plan.previous.month);
  ctx.date.daysInMonth = static_cast<std::uint8_t>(plan.previous.days);
  const auto startSlot = static_cast<std::uint16_t>(plan.previous.days);
  FetchIntegratorSnapshot(ctx.link, ArchiveStamp(plan.previous, plan.previous.days, kDayRecordHour), startSlot,
                          ctx.store);
  const IntegratorSnapshot& start = ctx.store.snapshots[startSlot];
  failures += start.failedExchanges;
  IntegratorSnapshot growth;
  for (std::size_t i = 0; i < growth.items.size(); ++i) {
    growth.items[i] = end.items[i] - start.items[i];
    growth.ok[i] = end.ok[i] && start.ok[i];
  }

  files.WriteLine(kFile, " ");
  const std::string growthHeading = plan.currentMonth ? kDayGrowthHeading + dayText : kMonthGrowthHeading;
  files.WriteLine(kFile, growthHeading);
  files.WriteLine(kFile, kMassGroup);
  WriteChannelLines(ctx, growth, sep);
  files.WriteLine(kFile, kHeatGroup);
  WriteHeatLines(ctx, growth, sep);
  files.WriteLine(kFile, kWorkGroup);
  WriteWorkLines(ctx, growth, sep);
  files.WriteLine(kFile, kMainsGroup);
  WriteMainsLine(ctx, growth, sep);
  files.WriteLine(kFile, Rule(kClosingRule));
  const bool volume = IsVolumeArchive(ctx.values);
  csv.AddIntegrators(endHeading, end, ArchiveCsv::IntegratorOrder::HeatThenHours, volume, ctx.unit, ctx.format,
                     ctx.divisor);
  csv.AddIntegrators(growthHeading, growth, ArchiveCsv::IntegratorOrder::HeatThenHours, volume, ctx.unit, ctx.format,
                     ctx.divisor);

  if (AnyAbnormal(ctx.store, 1, days)) WriteAbnormalTable(files, kFile, kDayTableHeading, ctx.store, 1, days);
  // The CSV copy only once the report is whole: its failure must not cut the report short.
  // Its closing line counts the values the CSV leaves empty, not the exchanges.
  return EndReportJob(files, kFile, {failures, csv.FailedValues()}, t.written, host,
                      [&] { AppendArchiveCsv(files, kFile, csv); });
}

}  // namespace talvik
