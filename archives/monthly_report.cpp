// The monthly job (Button12): the one monthly record of a month, addressed
// by the meter's reporting day.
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

// 21 exchanges move the bar by 5 each: 0..80 after the reals, 85, 90, 95
// after the integers, 100 after the word.
constexpr int kProgressPerExchange = 5;
constexpr ReportFile kFile = ReportFile::Monthly;

const std::string kReadingText = "Считывание месячных архивов";
const std::string kTitle = "Протокол среднемесячных значений за месяц:";
const std::string kMassHeading =
    "| Сут |   M1,  |   M2,  |   M3,  |   M4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|    W1,  |    W2,  |  B1,  |  B2,  |  Тс,  |";
const std::string kVolumeHeading =
    "|     |   G1,  |   G2,  |   G3)  |   G4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|    W1,  |    W2,  |  B1,  |  B2,  |  Тс,  |";

}  // namespace

JobResult RunMonthlyJob(ArchiveJobContext& ctx) {
  JobHost& host = ctx.host;
  const PcDateTime picked = host.PickedDate();
  RequireStampYear(picked);
  ctx.files.RequireWritable(kFile);
  const ArchiveMonth month = BeginArchiveJob(host, ctx.date, kReadingText, picked);
  // Day 0 when the parameters were never read: the meter's matter.
  const int reportingDay = ReportingDay(ctx.values);

  FetchArchiveRecord(ctx.link, ArchiveKind::Monthly, ArchiveStamp(month, reportingDay, kDayRecordHour),
                     kMonthRecordSlot, true, ctx.store,
                     [&host](int ordinal) { host.SetProgress(kProgressPerExchange * ordinal); });

  const char sep = host.DecimalSeparator();
  const SharedTexts& t = Texts();
  ReportFileSet& files = ctx.files;
  const ArchiveRecord& record = ctx.store.records[kMonthRecordSlot];
  const std::string title = kTitle + FormatInt4(picked.year) + "." + FormatInt2(picked.month);
  WriteHead(files, kFile, title, t.numberSerialLabel, kMassHeading, kVolumeHeading, t.longTimeUnitsTail, ctx.values,
            ctx.unit, sep);
  files.WriteLine(kFile, DataRow(reportingDay, record, ctx.format, kLongTimeWidth, sep));
  files.WriteLine(kFile, " ");
  ArchiveCsv csv(sep);
  csv.AddHead(title, ctx.values.Parameter(kSerialNumberParameter), archive_csv::kDayColumn, IsVolumeArchive(ctx.values), ctx.unit);
  csv.AddRecord(FormatInt2(reportingDay), record, ctx.format, true);

  // Labelled with the slot (23), whatever the reporting day.
  if (record.word != 0) {
    WriteAbnormalTable(files, kFile, t.hourTableHeading, ctx.store, kMonthRecordSlot, kMonthRecordSlot);
  }
  // The CSV copy only once the report is whole: its failure must not cut the report short.
  return EndReportJob(files, kFile, {record.failedExchanges, csv.FailedValues()}, t.written, host,
                      [&] { AppendArchiveCsv(files, kFile, csv); });
}

}  // namespace talvik
