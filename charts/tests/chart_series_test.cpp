// The chart points against the report the same job wrote: every drawn point
// is the number of its report cell, every failed exchange is a gap, and the
// shaded hours or days are the report's abnormal rows.
#include <gtest/gtest.h>

#include <limits>

#include <cstdlib>
#include <set>

#include "archive_test_support.h"
#include "chart_series.h"

namespace talvik::testing {
namespace {

constexpr int kFirstRow = 7;  // title, serial, blank, rule, heading, units, rule

// One request of the meter's, to stay unanswered.
struct Silence {
  std::uint8_t code;
  std::uint8_t item;
  std::uint32_t stamp;  // 0: every stamp
  bool operator<(const Silence& o) const {
    return std::tie(code, item, stamp) < std::tie(o.code, o.item, o.stamp);
  }
};

// The archive meter of the bench, silent for the listed requests.
void SilenceFor(ArchiveBench& b, std::set<Silence> silent) {
  b.meter.AttachTo(b.line);
  auto answer = b.line.responder;
  b.line.responder = [answer, silent](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
    const ArchiveAsk a = AskOf(r);
    if (silent.count({a.code, a.item, a.stamp}) || silent.count({a.code, a.item, 0})) return std::nullopt;
    return answer(r);
  };
}

// The 17 cell texts of a report row, without their padding.
std::vector<std::string> RowCells(const std::string& row) {
  std::vector<std::string> cells;
  std::size_t pos = row.find(": | ");
  EXPECT_NE(pos, std::string::npos) << row;
  pos += 4;
  while (true) {
    const std::size_t end = row.find(" | ", pos);
    if (end == std::string::npos) break;
    std::string cell = row.substr(pos, end - pos);
    cell.erase(0, cell.find_first_not_of(' '));
    cells.push_back(cell);
    pos = end + 3;
  }
  EXPECT_EQ(cells.size(), 17u) << row;
  return cells;
}

double Number(std::string text, char separator) {
  for (char& c : text) {
    if (c == separator) c = '.';
  }
  return std::strtod(text.c_str(), nullptr);
}

// Every point of every line against its report row (row of x = first + x - firstX).
void ExpectPointsAreTheReport(const ArchiveChartData& d, const std::vector<std::string>& lines, char separator,
                              const std::set<std::pair<int, int>>& gaps) {
  for (const ChartPanel& panel : d.panels) {
    for (const ChartLine& line : panel.lines) {
      ASSERT_EQ(static_cast<int>(line.points.size()), d.lastX - d.firstX + 1);
      for (const ChartPoint& p : line.points) {
        const std::size_t row = static_cast<std::size_t>(kFirstRow + p.x - d.firstX);
        ASSERT_LT(row, lines.size());
        const std::string text = RowCells(lines[row])[static_cast<std::size_t>(line.cell)];
        SCOPED_TRACE("x " + std::to_string(p.x) + " cell " + std::to_string(line.cell) + ": " + lines[row]);
        EXPECT_EQ(p.cell.text, text);
        EXPECT_EQ(p.cell.value, Number(text, separator));
        EXPECT_EQ(p.cell.drawn, gaps.count({p.x, line.cell}) == 0);
      }
    }
  }
}

std::vector<int> Cells(const ChartPanel& panel) {
  std::vector<int> cells;
  for (const ChartLine& l : panel.lines) cells.push_back(l.cell);
  return cells;
}

constexpr std::uint32_t HourStamp(int h) { return 1104080000u + static_cast<std::uint32_t>(h) * 100u; }

// A day of hours with values that need the report's rounding.
void FillDay(ArchiveBench& b) {
  for (int h = 0; h < 24; ++h) {
    const std::uint32_t s = HourStamp(h);
    b.meter.Real(0, s, 0, 12.3456f + 0.25f * h);   // M1, 3 decimals
    b.meter.Real(0, s, 1, 1.23456f + 0.01f * h);   // M2, 4 decimals
    b.meter.Real(0, s, 4, 0.371234f + 0.002f * h); // W1, 3 decimals
    b.meter.Real(0, s, 6, 0.06251f);               // W2, 4 decimals
    b.meter.Real(0, s, 9, 68.127f - 0.5f * (h % 7));
    b.meter.Real(0, s, 10, 40.004f + 0.125f * h);
    b.meter.Real(0, s, 11, 55.555f);
  }
  b.meter.Integer(0, HourStamp(5), 17, 1u << 12);                 // T1<
  b.meter.Integer(0, HourStamp(17), 17, (1u << 1) | (1u << 21));  // G1> and P1>
  b.meter.Integer(0, HourStamp(20), 17, 1u << 6);                 // a bit without a label
}

TEST(ChartSeries, HourlyPointsAreTheReportsCellsAndFailuresAreGaps) {
  ArchiveBench b;
  b.host.separator = ',';
  b.host.picked = {2011, 4, 8};
  FillDay(b);
  SilenceFor(b, {{kCmdReadArchiveReal, 9, HourStamp(3)},      // T1 at 03
                 {kCmdReadArchiveReal, 0, HourStamp(8)},      // M1 at 08
                 {kCmdReadArchiveReal, 10, HourStamp(23)},    // T2 at 23
                 {kCmdReadArchiveInteger, 17, HourStamp(11)}}); // the word at 11
  RunHourlyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Hourly);

  const ArchiveChartData d =
      ArchiveCharts(ChartArchive::Hourly, b.store, b.values, b.unit, b.format, 30, b.host.separator);
  EXPECT_EQ(d.firstX, 0);
  EXPECT_EQ(d.lastX, 23);
  EXPECT_FALSE(d.volume);
  EXPECT_EQ(Cells(d.panels[0]), (std::vector<int>{kCellT1, kCellT2, kCellT3}));
  EXPECT_EQ(Cells(d.panels[1]), (std::vector<int>{kCellFlow1, kCellFlow2}));
  EXPECT_EQ(Cells(d.panels[2]), (std::vector<int>{kCellW1, kCellW2}));
  // Hour 8 is the hour of the day number, whose slot the day record took
  // after the rows were written: the points are still the row's.
  ExpectPointsAreTheReport(d, lines, ',', {{3, kCellT1}, {8, kCellFlow1}, {23, kCellT2}});
  EXPECT_EQ(d.panels[0].lines[0].points[1].cell.text, "67,63");  // 68.127 - 0.5 at 01, with the two decimals of T
}

TEST(ChartSeries, MarksAreTheReportsAbnormalRowsWhoseWordWasRead) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 8};
  FillDay(b);
  SilenceFor(b, {{kCmdReadArchiveInteger, 17, HourStamp(11)}});
  RunHourlyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Hourly);
  const ArchiveChartData d = ArchiveCharts(ChartArchive::Hourly, b.store, b.values, b.unit, b.format, 30, '.');

  // The report marks 05, 11 (the unanswered word keeps the 0x01 fill), 17 and 20.
  std::vector<int> starred;
  for (int h = 0; h < 24; ++h) {
    if (lines[static_cast<std::size_t>(kFirstRow + h)].back() == '*') starred.push_back(h);
  }
  EXPECT_EQ(starred, (std::vector<int>{5, 11, 17, 20}));
  ASSERT_EQ(d.marks.size(), 3u);
  EXPECT_EQ(d.marks[0].x, 5);
  EXPECT_EQ(d.marks[0].flags, (std::vector<std::string>{"T1<"}));
  EXPECT_EQ(d.marks[1].x, 17);
  EXPECT_EQ(d.marks[1].flags, (std::vector<std::string>{"P1>", "G1>"}));
  EXPECT_EQ(d.marks[2].x, 20);
  EXPECT_TRUE(d.marks[2].flags.empty());
  // The same labels as the report's table row of hour 17.
  const auto row17 = std::find(lines.begin(), lines.end(), "| 17: | P1>  G1>  ");
  EXPECT_NE(row17, lines.end());
}

TEST(ChartSeries, AChartWhoseValuesAllFailedSaysSoAndTheOthersDraw) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 8};
  FillDay(b);
  SilenceFor(b, {{kCmdReadArchiveReal, 4, 0}, {kCmdReadArchiveReal, 6, 0}});  // W1 and W2, every hour
  RunHourlyJob(b.ctx);
  const ArchiveChartData d = ArchiveCharts(ChartArchive::Hourly, b.store, b.values, b.unit, b.format, 30, '.');
  EXPECT_FALSE(d.panels[0].AllFailed());
  EXPECT_FALSE(d.panels[1].AllFailed());
  EXPECT_TRUE(d.panels[2].AllFailed());
}

TEST(ChartSeries, T3OnlyWhenChannelThreeHasAMaximumFlow) {
  ArchiveBench b;
  b.values.Parameter(30) = 0;
  ComputeColumnFormat(b.values, b.format);
  const ArchiveChartData d = ArchiveCharts(ChartArchive::Hourly, b.store, b.values, b.unit, b.format, 30, '.');
  EXPECT_EQ(Cells(d.panels[0]), (std::vector<int>{kCellT1, kCellT2}));
}

TEST(ChartSeries, DailyPointsAreTheDailyReportsRowsOverTheDaysOfTheMonth) {
  ArchiveBench b;
  b.values.Parameter(111) = 1;  // volumes
  b.host.picked = {2011, 2, 10};
  for (int d = 1; d <= 28; ++d) {
    const std::uint32_t s = 1102002300u + static_cast<std::uint32_t>(d) * 10000u;
    b.meter.Real(1, s, 0, 300.0f + 1.23456f * d);
    b.meter.Real(1, s, 1, 290.0f + 0.98765f * d);
    b.meter.Real(1, s, 4, 9.87654f - 0.1f * d);
    b.meter.Real(1, s, 6, 1.5f);
    b.meter.Real(1, s, 9, 70.0f + 0.333f * d);
    b.meter.Real(1, s, 10, 41.0f + 0.111f * d);
    b.meter.Real(1, s, 11, 50.0f);
  }
  b.meter.Integer(1, 1102142300u, 17, 1u << 14);  // T2< on the 14th
  SilenceFor(b, {{kCmdReadArchiveReal, 6, 1102282300u}});  // W2 of the 28th
  RunDailyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Daily);
  const ArchiveChartData d = ArchiveCharts(ChartArchive::Daily, b.store, b.values, b.unit, b.format, 28, '.');
  EXPECT_TRUE(d.volume);
  EXPECT_EQ(d.firstX, 1);
  EXPECT_EQ(d.lastX, 28);
  ExpectPointsAreTheReport(d, lines, '.', {{28, kCellW2}});
  ASSERT_EQ(d.marks.size(), 1u);
  EXPECT_EQ(d.marks[0].x, 14);
  EXPECT_EQ(d.marks[0].flags, (std::vector<std::string>{"T2<"}));
}

TEST(ChartSeries, AReportingDayThatIsNoDayIsZeroAsInTheReport) {
  ArchiveBench b;
  for (const double day : {std::numeric_limits<double>::quiet_NaN(), 1e30, -1e30,
                           std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(day);
    b.values.Parameter(3) = day;
    const ArchiveChartData d = ArchiveCharts(ChartArchive::Monthly, b.store, b.values, b.unit, b.format, 30, '.');
    EXPECT_EQ(d.reportingDay, 0);
  }
}

TEST(ChartSeries, TheMonthlyRecordIsItsReportRow) {
  ArchiveBench b;
  b.values.Parameter(3) = 25.7;
  b.host.picked = {2011, 4, 8};
  const std::uint32_t s = 1104252300u;
  for (std::uint8_t i = 0; i <= 16; ++i) b.meter.Real(2, s, i, 10.0f + 1.234567f * i);
  b.meter.Integer(2, s, 5, 7000000);
  b.meter.Integer(2, s, 7, 6999999);
  b.meter.Integer(2, s, 8, 7200000);
  b.meter.Integer(2, s, 17, 1u << 13);
  SilenceFor(b, {{kCmdReadArchiveInteger, 7, s}});
  RunMonthlyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Monthly);
  const ArchiveChartData d = ArchiveCharts(ChartArchive::Monthly, b.store, b.values, b.unit, b.format, 30, '.');
  EXPECT_EQ(d.reportingDay, 25);
  const auto cells = RowCells(lines[kFirstRow]);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    SCOPED_TRACE("cell " + std::to_string(c));
    EXPECT_EQ(d.monthCells[c].text, cells[c]);
    EXPECT_EQ(d.monthCells[c].value, Number(cells[c], '.'));
    EXPECT_EQ(d.monthCells[c].drawn, c != 15);  // B2 unanswered
  }
  EXPECT_EQ(d.monthCells[14].text, "700.00");
  ASSERT_EQ(d.marks.size(), 1u);
  EXPECT_EQ(d.marks[0].flags, (std::vector<std::string>{"T1>"}));
}

}  // namespace
}  // namespace talvik::testing
