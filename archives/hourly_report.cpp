// The hourly job (Button9) and the dump of the hourly tables (Button10).
#include <algorithm>

#include "archive_columns.h"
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

constexpr int kHours = 24;
// The loop reports 4 * h after each hour, so the bar stops at 92 after hour 23. The explicit 100
// after the loop fills the rest.
constexpr int kProgressPerHour = 4;
constexpr int kFullDay = 240000;  // 24 hours in 1/10000 hour
constexpr ReportFile kFile = ReportFile::Hourly;

const std::string kReadingText = "Считывание часовых архивов";
const std::string kTitle = "Протокол среднечасовых значений за сутки:";
const std::string kSerialLabel = "Теплосчетчик \"ТАЛВИК\":    серийный №: ";
const std::string kMassHeading =
    "| Час |   M1,  |   M2,  |   M3,  |   M4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|   W1,   |   W2,   |  B1, |  B2, |  Тс, |";
const std::string kVolumeHeading =
    "| Час |   G1,  |   G2,  |   G3)  |   G4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|   W1,   |   W2,   |  B1, |  B2, |  Тс, |";
// The three time columns are one character narrower here than in SharedTexts::longTimeUnitsTail,
// because hourly time cells are printed with kHourlyTimeWidth (4) instead of kLongTimeWidth (5).
// Change the width and this tail together, along with the two headings above.
const std::string kUnitsTail = "/ч  |   ч  |   ч  |   ч  |";
const std::string kDayRowStart = "|Cут. : ";  // C Latin
const std::string kSixBlanks = "      ";
const std::string kMainsOffLabel = "Время отсутствия сети Toc ,час : ";  // T, o, c Latin
const std::string kAbnormal1Label = "Время нештатных ситуаций по 1-й системе Tнc1 , час : ";
const std::string kAbnormal2Label = "Время нештатных ситуаций по 2-й системе Tнc2 , час : ";
const std::string kIntegratorHeading = "Значение интеграторов на 23 час 59 мин 59 сек";
const std::string kMassChannelLabel = "M1 , т";  // the digit is replaced per channel
const std::string kVolumeChannelLabel = "G1 , м3";

// Puts the channel number over the digit at byte 1. That position holds only while the letter
// before it takes one byte: a Cyrillic letter takes two in UTF-8, and the digit would then land
// inside it. The channel must be a single digit; volume with channel 3 gives "G3 , м3 : ".
std::string ChannelLabel(bool volume, int channel) {
  std::string label = volume ? kVolumeChannelLabel : kMassChannelLabel;
  label[1] = static_cast<char>('0' + channel);
  return label + " : ";
}

}  // namespace

// Fetches all 24 hour records into the store before writing any line, then prints them from there.
// The day record and the integrator snapshot are fetched later, between the parts of the report
// that show them. Each value goes both to the report and to the CSV in the same order, so a line
// added to one side needs its partner on the other.
JobResult RunHourlyJob(ArchiveJobContext& ctx) {
  JobHost& host = ctx.host;
  const PcDateTime picked = host.PickedDate();
  RequireStampYear(picked);
  // The year and the report file are checked before the first exchange with the meter, which is
  // the long part of the job.
  ctx.files.RequireWritable(kFile);
  const ArchiveMonth month = BeginArchiveJob(host, ctx.date, kReadingText, picked);
  const int day = picked.day;

  // Counted as each fetch ends: the day record later takes an hour's slot.
  int failures = 0;
  for (int h = 0; h < kHours; ++h) {
    // The slot equals the hour, and the row loop below relies on this when it reads the store by
    // h.
    FetchArchiveRecord(ctx.link, ArchiveKind::Hourly, ArchiveStamp(month, day, h), static_cast<std::uint16_t>(h),
                       true, ctx.store);
    failures += ctx.store.records[static_cast<std::size_t>(h)].failedExchanges;
    host.SetProgress(kProgressPerHour * h);
  }
  host.SetProgress(100);

  // Read once and used for both the report and the CSV, so the same value has the same decimal
  // separator in both.
  const char sep = host.DecimalSeparator();
  const bool volume = IsVolumeArchive(ctx.values);
  ReportFileSet& files = ctx.files;
  const std::string title = kTitle + FormatInt4(picked.year) + "." + FormatInt2(picked.month) + "." + FormatInt2(day);
  WriteHead(files, kFile, title, kSerialLabel, kMassHeading, kVolumeHeading, kUnitsTail, ctx.values, ctx.unit, sep);
  // Rows only collect in this object while the report is written; AppendArchiveCsv takes them to
  // the file at the end.
  ArchiveCsv csv(sep);
  csv.AddHead(title, ctx.values.Parameter(kSerialNumberParameter), archive_csv::kHourColumn, volume, ctx.unit);
  for (int h = 0; h < kHours; ++h) {
    const ArchiveRecord& record = ctx.store.records[static_cast<std::size_t>(h)];
    files.WriteLine(kFile, DataRow(h, record, ctx.format, kHourlyTimeWidth, sep));
    csv.AddRecord(FormatInt2(h), record, ctx.format, true);
  }
  files.WriteLine(kFile, Rule(kClosingRule));
  // Must run before the day record is fetched. On day 5 that fetch overwrites records[5], and only
  // printedHours[5] still holds hour 5 as it was printed. From day 24 on, the day slot lies beyond
  // the hours and nothing is overwritten.
  std::copy_n(ctx.store.records.begin(), kHours, ctx.store.printedHours.begin());

  // The day record takes the slot of its day number, which is also the slot
  // of that hour: the hour rows are already written.
  const auto daySlot = static_cast<std::uint16_t>(day);
  FetchArchiveRecord(ctx.link, ArchiveKind::Daily, ArchiveStamp(month, day, kDayRecordHour), daySlot, false,
                     ctx.store);
  const ArchiveRecord& dayRecord = ctx.store.records[daySlot];
  failures += dayRecord.failedExchanges;
  // RecordCells is called directly because this row has its own start instead of an hour label,
  // and it gets no "*" for the record's word.
  files.WriteLine(kFile, kDayRowStart + RecordCells(dayRecord, ctx.format, kHourlyTimeWidth, sep));
  csv.AddRecord(archive_csv::kDayRowLabel, dayRecord, ctx.format, false);
  files.WriteLine(kFile, kSixBlanks);
  // The day record counts time that was present, so the absent time is what remains of 240000
  // ticks. With Tc = 220000, B1 = 200000 and B2 = 150000, the mains were off for 20000 (2.00 h).
  // The abnormal times leave out that mains-off time: 240000 - 200000 - 20000 = 20000 (2.00 h) for
  // system 1 and 70000 (7.00 h) for system 2.
  const double mainsOff = kFullDay - dayRecord.items[Index(ArchiveItem::Tc)];
  const double abnormal1 = kFullDay - dayRecord.items[Index(ArchiveItem::B1)] - mainsOff;
  const double abnormal2 = kFullDay - dayRecord.items[Index(ArchiveItem::B2)] - mainsOff;
  files.WriteLine(kFile, HoursLine(kMainsOffLabel, mainsOff, sep, kHourlyTimeWidth));
  files.WriteLine(kFile, HoursLine(kAbnormal1Label, abnormal1, sep, kHourlyTimeWidth));
  files.WriteLine(kFile, HoursLine(kAbnormal2Label, abnormal2, sep, kHourlyTimeWidth));
  files.WriteLine(kFile, kSixBlanks);
  // Both abnormal times are derived from mainsOff, so a failed Tc empties all three CSV fields,
  // while a failed B1 or B2 empties only its own. The report lines above print the computed
  // numbers in either case.
  const bool mainsOk = dayRecord.ok[Index(ArchiveItem::Tc)];
  csv.AddHours(CsvHoursLabel(archive_csv::kMainsOffName), mainsOff, mainsOk);
  csv.AddHours(CsvHoursLabel(archive_csv::kAbnormal1Name), abnormal1, mainsOk && dayRecord.ok[Index(ArchiveItem::B1)]);
  csv.AddHours(CsvHoursLabel(archive_csv::kAbnormal2Name), abnormal2, mainsOk && dayRecord.ok[Index(ArchiveItem::B2)]);

  FetchIntegratorSnapshot(ctx.link, ArchiveStamp(month, day, kDayRecordHour), daySlot, ctx.store);
  // Snapshots have their own array, so using the day's slot number again does not replace the day
  // record.
  const IntegratorSnapshot& end = ctx.store.snapshots[daySlot];
  failures += end.failedExchanges;
  files.WriteLine(kFile, kIntegratorHeading);
  for (std::size_t c = 0; c < kChannelItems.size(); ++c) {
    // Channels are numbered from 1 in the labels and in ChannelLine, while kChannelItems is
    // indexed from 0.
    const int channel = static_cast<int>(c + 1);
    files.WriteLine(kFile, ChannelLine(ChannelLabel(volume, channel), end.items[Index(kChannelItems[c])], channel,
                                       ctx.format, ctx.divisor, sep));
  }
  const SharedTexts& t = Texts();
  // The order Q1, B1, Q2, B2, Tc is the one that HeatWithItsHours selects for the CSV below.
  // Reordering these lines alone would make the two outputs disagree.
  files.WriteLine(kFile, HeatLine(1, end.items[Index(ArchiveItem::W1)], ctx.unit, ctx.format, ctx.divisor, sep));
  files.WriteLine(kFile, HoursLine(t.b1Label, end.items[Index(ArchiveItem::B1)], sep));
  files.WriteLine(kFile, HeatLine(2, end.items[Index(ArchiveItem::W2)], ctx.unit, ctx.format, ctx.divisor, sep));
  files.WriteLine(kFile, HoursLine(t.b2Label, end.items[Index(ArchiveItem::B2)], sep));
  files.WriteLine(kFile, HoursLine(t.tcLabel, end.items[Index(ArchiveItem::Tc)], sep));
  files.WriteLine(kFile, Rule(kClosingRule));
  csv.AddIntegrators(kIntegratorHeading, end, ArchiveCsv::IntegratorOrder::HeatWithItsHours, volume, ctx.unit,
                     ctx.format, ctx.divisor);

  // Both bounds are inclusive, hence kHours - 1. One nonzero word is enough to print the table,
  // which then has a row for each of the 24 slots.
  if (AnyAbnormal(ctx.store, 0, kHours - 1)) {
    WriteAbnormalTable(files, kFile, t.hourTableHeading, ctx.store, 0, kHours - 1);
  }
  // The CSV copy only once the report is whole: its failure must not cut the report short.
  // Its closing line counts the values the CSV leaves empty, not the exchanges.
  return EndReportJob(files, kFile, {failures, csv.FailedValues()}, t.written, host,
                      [&] { AppendArchiveCsv(files, kFile, csv); });
}

// Prints what the store holds at the moment and makes no exchange with the meter, so the result
// depends on which job filled the records last. The lines have no heading, bars or time cells,
// just the hour and the values.
JobResult RunHourlyDump(ArchiveJobContext& ctx) {
  const char sep = ctx.host.DecimalSeparator();
  for (int h = 0; h < kHours; ++h) {
    const ArchiveRecord& r = ctx.store.records[static_cast<std::size_t>(h)];
    std::string line = FormatInt2(h);
    // Stops before B1, B2 and Tc: their slot is the marker kTimeColumn, which must not be used as
    // an index into format.slots.
    for (int k = 0; k < kValueColumns; ++k) {
      const ArchiveColumn& c = kArchiveColumns[static_cast<std::size_t>(k)];
      const ColumnSlot& s = ctx.format.slots[static_cast<std::size_t>(c.slot)];
      line += FormatFixed(r.items[Index(c.item)], s.width, s.decimals, sep);
      line += ' ';
    }
    ctx.files.WriteLine(kFile, line);
  }
  // The dump does not end through EndReportJob, so it flushes the file itself.
  ctx.files.Flush(kFile);
  return JobResult{0, 1};
}

}  // namespace talvik
