/*
 * Reads parameters 0 to 122 into the shared value table, lays that table out as fixed-width text
 * and appends the lines to the parameter file. The job makes its reads first and stops them at a
 * failure, but the layout covers the same rows either way, taking what each entry then holds. The
 * layout pairs two tables by parameter number: one gives the value, the other the label, width and
 * decimals. No line is written until all of them have been built.
 */
#include "parameter_report_job.h"

#include <cmath>

#include "exchange.h"
#include "job_failures.h"
#include "report_row.h"
#include "text_format.h"

namespace talvik {

namespace {

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

const std::string kFlowTitle = Blanks(25) + "КАНАЛЫ ОБЬЕМНОГО РАСХОДА" + Blanks(19);
const std::string kTemperatureTitle = Blanks(25) + "КАНАЛЫ ТЕМПЕРАТУРЫ" + Blanks(25);
const std::string kPressureTitle = Blanks(25) + "КАНАЛЫ ДАВЛЕНИЯ" + Blanks(28);
// The bars stand at columns 20, 32, 44, 56 and 68, as kChannelColumns and kFourChannelEnd place
// them in the rows: 19 blanks put the first at 20, and 4 + 2 + 5 characters bring the next to 32.
// Change both together.
const std::string kChannelHeader = Blanks(19) + "|" + Blanks(4) + "№1" + Blanks(5) + "|" + Blanks(5) + "№2" +
                                   Blanks(4) + "|" + Blanks(4) + "№3" + Blanks(5) + "|" + Blanks(4) + "№4" +
                                   Blanks(5) + "|";
const std::string kHeatTitle = "КОНФИГУРАЦИЯ РАСЧЕТА ТЕПЛОВОЙ ЭНЕРГИИ" + Blanks(3);
// The bars at columns 21 and 40 meet those of HeatRow, where " | " starts at column 20 and the end
// piece goes to 40.
const std::string kHeatHeader = Blanks(5) + "№1" + Blanks(13) + "|" + Blanks(11) + "№2" + Blanks(5) + "|";
const std::string kGeneralTitle = Blanks(9) + "ОБЩИЕ ПАРАМЕТРЫ" + Blanks(6);
const std::string kAdditionalTitle = Blanks(9) + "ДОПОЛНИТЕЛЬНЫЕ ПАРАМЕТРЫ" + Blanks(6);
const std::string kSeparator = " ";

// Row layouts: initial lengths and the columns of their pieces.
constexpr std::size_t kFourChannelLength = 67;
constexpr int kChannelColumns[] = {20, 32, 44, 56};
constexpr int kFourChannelEnd = 68;
constexpr std::size_t kHeatLength = 40;
constexpr int kHeatValue1Wide = 9;
constexpr int kHeatValue1Narrow = 10;
constexpr int kHeatLabel2 = 20;
constexpr int kHeatValue2Wide = 31;
constexpr int kHeatValue2Narrow = 32;
constexpr int kHeatEnd = 40;
// Values are left-aligned, so one with two integer digits starts a column earlier to keep the
// decimal separators in line: 12.50 from column 31 and 1.25 from column 32 both have theirs at
// column 33.
constexpr double kHeatWideFrom = 10.0;
constexpr std::size_t kSingleLength = 30;
constexpr int kSingleValue = 20;
constexpr int kSingleEnd = 30;

// The title is a reference, so the string must outlive the table and be defined above it in this
// file, where initialization follows the order of definition.
struct TitledBlock {
  const std::string& title;
  ChannelBlock block;
};

const TitledBlock kChannelBlocks[] = {
    {kFlowTitle, kFlowChannels},
    {kTemperatureTitle, kTemperatureChannels},
    {kPressureTitle, kPressureChannels},
};

// The meter's two passwords are never printed.
constexpr int kPasswordParameters[] = {1, 2};

// Single rows whose end piece names what the value means (value 0, other).
struct EndPiece {
  int parameter;
  std::string zero;
  std::string other;
};

const EndPiece kEndPieces[] = {
    {9, "| ГДж", "| Гкал"},
    {111, "| тонны", "| м3"},
    {122, "| однолучевой", "| двухлучевой"},
};

constexpr int kGeneralRows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 111, 122};
constexpr int kCodeRows[] = {50, 51, 88, 89};
constexpr int kAdditionalRows[] = {112, 116};
// Neighbouring numbers are the four channels here: the row of 112 takes 112, 113, 114 and 115.
constexpr int kAdditionalChannelStep = 1;

// Good for one Build only, which gives its lines away. It keeps references, so the values and the
// table must outlive it.
class ReportWriter {
 public:
  ReportWriter(const MeterValueTable& values, const ParameterTable& table, char separator)
      : values_(values), table_(table), separator_(separator) {}

  std::vector<std::string> Build() {
    for (std::size_t b = 0; b < std::size(kChannelBlocks); ++b) {
      const ChannelBlock& block = kChannelBlocks[b].block;
      if (b > 0) lines_.push_back(kSeparator);
      lines_.push_back(kChannelBlocks[b].title);
      lines_.push_back(kChannelHeader);
      for (int r = 0; r < block.rows; ++r) FourChannelRow(block.first + r, block.channelStep);
    }
    lines_.push_back(kSeparator);
    lines_.push_back(kHeatTitle);
    lines_.push_back(kHeatHeader);
    for (int k = 0; k < kHeatCoefficients; ++k) HeatRow(kHeatSystem1First + k, kHeatSystem2First + k);
    lines_.push_back(kSeparator);
    lines_.push_back(kGeneralTitle);
    for (int p : kGeneralRows) SingleRow(p);
    for (int p : kCodeRows) SingleRow(p);
    lines_.push_back(kAdditionalTitle);
    lines_.push_back(kChannelHeader);
    for (int p : kAdditionalRows) FourChannelRow(p, kAdditionalChannelStep);
    // A member is not moved by a plain return; without std::move every line would be copied.
    return std::move(lines_);
  }

 private:
  std::string Value(int p) const {
    const ParameterDescription& d = table_[p];
    return FormatFixedLeft(values_.Parameter(p), d.width, d.decimals, separator_);
  }

  // Only the first parameter's label is printed. With first 52 and step 4 the values of 52, 56, 60
  // and 64 go to columns 20, 32, 44 and 56.
  void FourChannelRow(int first, int channelStep) {
    ReportRow row(kFourChannelLength);
    row.Put(1, table_[first].label);
    for (int c = 0; c < 4; ++c) row.Put(kChannelColumns[c], "| " + Value(first + c * channelStep));
    row.Put(kFourChannelEnd, "|");
    lines_.push_back(row.Text());
  }

  void HeatRow(int p1, int p2) {
    // NaN compares false, so it takes the column of a value below 10.
    auto wide = [this](int p) { return values_.Parameter(p) >= kHeatWideFrom; };
    ReportRow row(kHeatLength);
    row.Put(1, table_[p1].label);
    // Goes in after the label because it may overwrite the label's last blank: "w1.10:=  " fills
    // columns 1 to 9, and a wide piece starts at 9.
    row.Put(wide(p1) ? kHeatValue1Wide : kHeatValue1Narrow, " " + Value(p1));
    row.Put(kHeatLabel2, " | " + table_[p2].label);
    row.Put(wide(p2) ? kHeatValue2Wide : kHeatValue2Narrow, Value(p2));
    row.Put(kHeatEnd, "|");
    lines_.push_back(row.Text());
  }

  void SingleRow(int p) {
    ReportRow row(kSingleLength);
    row.Put(1, table_[p].label);
    // The number of stars is the table's width, 4 for parameter 1 and 2 for parameter 2, so the
    // row shows nothing of the value read.
    row.Put(kSingleValue, "| " + (IsPassword(p) ? std::string(table_[p].width, '*') : Value(p)));
    row.Put(kSingleEnd, EndPieceOf(p));
    lines_.push_back(row.Text());
  }

  static bool IsPassword(int p) {
    for (int q : kPasswordParameters) {
      if (q == p) return true;
    }
    return false;
  }

  std::string EndPieceOf(int p) const {
    for (const EndPiece& e : kEndPieces) {
      if (e.parameter != p) continue;
      const double v = values_.Parameter(p);
      // Zero and NaN both take the first text, so an energy unit that is not a number prints as
      // ГДж.
      return (v != 0.0 && !std::isnan(v)) ? e.other : e.zero;
    }
    return "|";
  }

  const MeterValueTable& values_;
  const ParameterTable& table_;
  char separator_;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> BuildParameterReport(const MeterValueTable& values, const ParameterTable& table, char separator) {
  return ReportWriter(values, table, separator).Build();
}

JobResult RunParameterReportJob(MeterLink& link, MeterValueTable& values, const ParameterTable& table,
                                const IdentificationState& state, ReportFileSet& files, JobHost& host) {
  // Comes before the first exchange, so that a missing or closed file ends the job before the
  // meter is asked for anything.
  files.RequireWritable(ReportFile::Parameters);
  BeginParameterJob(link, state, host);
  int read = 0;
  for (int i = 0; i <= kLastReportedParameter; ++i) {
    values.StoreParameter(i, ReadParameter(link, static_cast<std::uint8_t>(i)));
    // Counted before the failure check, so the entry of a failed read is included in the count
    // below.
    ++read;
    if (link.session.failureFlag == 1) break;
    // Integer percent: i = 61 gives 50 and i = 122 gives 100. A read that ends the loop reports no
    // progress.
    host.SetProgress(i * 100 / kLastReportedParameter);
  }
  // The reads stop at the first failure, so this is 0 or 1; the entries
  // after it keep what they held.
  const int failures = values.FailedEntries(MeterValueTable::kParameterBase, read);

  // Runs after a failed read too; rows past the failure then print values from an earlier job, or
  // 0 if there was none.
  for (const std::string& line : BuildParameterReport(values, table, host.DecimalSeparator())) {
    files.WriteLine(ReportFile::Parameters, line);
  }
  // A failed read is one printed value.
  return EndReportJob(files, ReportFile::Parameters, {failures, failures}, kParametersWritten, host);
}

}  // namespace talvik
