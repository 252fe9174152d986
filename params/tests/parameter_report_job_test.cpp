/*
 * Compares the text report that the job appends to the open set's "_par.txt" file with a copy
 * worked out by hand. A run reads parameters 0 to 122 into the value table, then builds the rows
 * from those values and the labels and formats of the parameter table. The set must be created
 * before Run, or the job throws without sending a frame. A failed read ends the reading but not
 * the report, which then gets one warning line more. The last tests call BuildParameterReport and
 * ReportRow directly, with no meter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cp1251.h"
#include "parameter_report_job.h"
#include "params_test_support.h"
#include "report_row.h"

namespace talvik {
namespace {

using testing::CrLfLines;
using testing::FakeMeterLine;
using testing::ParameterMeter;
using testing::ReadBytes;
using testing::TempDir;

const std::string kReading = "Считывание параметров";
const std::string kWritten = "Параметры записаны";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The report job creates no set of its own, so the tests pass this name to files.Create, and
// FileLines looks for the same name.
constexpr const char* kBase = "40123D2011_04_08_14_05";

// The fixture meter: every number not listed answers 0.
ParameterMeter FixtureMeter() {
  // Several values are there to strain the layout. Parameter 48 prints with five decimals as
  // "123456.00000", 12 characters from column 58: the bar at 68 covers one of them and the last
  // "0" stays visible at 69. Parameter 51 prints as "1000000.0" from column 22, so the bar at 30
  // replaces its final digit. Parameter 92 is NaN and prints as NAN. Parameters 1 and 2 hold
  // passwords, whose digits must not show up in the report.
  ParameterMeter m;
  m.values = {
      {0, 40123.0f}, {1, 1234.0f},  {2, 77.0f},     {3, 25.0f},       {9, 0.0f},     {111, 1.0f},
      {122, 0.0f},   {10, 25.5f},   {18, 0.98765f}, {48, 123456.0f},  {52, 20.5f},   {68, 0.1234f},
      {90, 9.87f},   {100, 12.34f}, {91, 12.34f},   {101, 9.87f},     {92, kNaN},    {50, 512.0f},
      {51, 1000000.0f}, {88, -1.5f}, {112, 100.0f},
  };
  return m;
}

// Worked out by hand from the row layouts: labels at column 1, four-channel
// pieces at 20, 32, 44, 56 and "|" at 68; heat pieces at 9 or 10, 20, 31 or
// 32 and "|" at 40; single pieces at 20 and the end piece at 30.
const char* const kExpectedReport[] = {
    "                         КАНАЛЫ ОБЬЕМНОГО РАСХОДА                   ",
    "                   |    №1     |     №2    |    №3     |    №4     |",
    "G макс., м3/час    | 25.5      | 0.0       | 0.0       | 0.0       |",
    "G мин., м3/час     | 0.00      | 0.00      | 0.00      | 0.00      |",
    "Gconst., м3/час    | 0.00      | 0.00      | 0.00      | 0.00      |",
    "Вн.диаметр   ,мм   | 0.00      | 0.00      | 0.00      | 0.00      |",
    "База датчиков,мм   | 0.00      | 0.00      | 0.00      | 0.00      |",
    "Усреднение,с       | 0         | 0         | 0         | 0         |",
    "Cмещение нуля,нс   | 0.00      | 0.00      | 0.00      | 0.00      |",
    "Длина кабеля , м   | 0.00      | 0.00      | 0.00      | 0.00      |",
    "Коэфф.коррекции    | 0.98765   | 0.00000   | 0.00000   | 123456.000|0",
    "Задержка ПЭП,мкс   | 0.000     | 0.000     | 0.000     | 0.000     |",
    " ",
    "                         КАНАЛЫ ТЕМПЕРАТУРЫ                         ",
    "                   |    №1     |     №2    |    №3     |    №4     |",
    "Тconst.,гр.C       | 20.50     | 0.00      | 0.00      | 0.00      |",
    "Тw:=  1.385/1.391  | 0.000     | 0.000     | 0.000     | 0.000     |",
    "Т мин.,гр.C        | 0.00      | 0.00      | 0.00      | 0.00      |",
    "Т макс.,гр.C       | 0.00      | 0.00      | 0.00      | 0.00      |",
    " ",
    "                         КАНАЛЫ ДАВЛЕНИЯ                            ",
    "                   |    №1     |     №2    |    №3     |    №4     |",
    "Pconst.,Мпа        | 0.1234    | 0.0000    | 0.0000    | 0.0000    |",
    "P макс.изм.,Мпа    | 0.0000    | 0.0000    | 0.0000    | 0.0000    |",
    "P мин.изм.,Мпа     | 0.0000    | 0.0000    | 0.0000    | 0.0000    |",
    "P макс.,Мпа        | 0.0000    | 0.0000    | 0.0000    | 0.0000    |",
    "P мин.,Мпа         | 0.0000    | 0.0000    | 0.0000    | 0.0000    |",
    " ",
    "КОНФИГУРАЦИЯ РАСЧЕТА ТЕПЛОВОЙ ЭНЕРГИИ   ",
    "     №1             |           №2     |",
    "w1.1:=    9.87      | w2.1:=  12.34    |",
    "w1.2:=   12.34      | w2.2:=   9.87    |",
    "w1.3:=    NAN       | w2.3:=   0.00    |",
    "w1.4:=    0.00      | w2.4:=   0.00    |",
    "w1.5:=    0.00      | w2.5:=   0.00    |",
    "w1.6:=    0.00      | w2.6:=   0.00    |",
    "w1.7:=    0.00      | w2.7:=   0.00    |",
    "w1.8:=    0.00      | w2.8:=   0.00    |",
    "w1.9:=    0.00      | w2.9:=   0.00    |",
    "w1.10:=   0.00      | w2.10:=  0.00    |",
    " ",
    "         ОБЩИЕ ПАРАМЕТРЫ      ",
    "Серийный номер     | 40123   |",
    "Пароль на изм.     | ****    |",
    "Пароль на обнул.   | **      |",
    "Отчетный день      | 25      |",
    "Авт.переход час    | 0       |",
    "Кол.УЗС каналов    | 0       |",
    "Адрес сети         | 0       |",
    "Скорость обмена    | 0       |",
    "DCON               | 0       |",
    "Ед.измерения W     | 0       | ГДж",
    "Архив обьема       | 1       | м3",
    "Хорда              | 0       | однолучевой",
    "Код 100 ом.        | 512.0   |",
    "Код 150 ом.        | 1000000.|",
    "Код АЦП 4ма.       | -1.5    |",
    "Код АЦП 20ма.      | 0.0     |",
    "         ДОПОЛНИТЕЛЬНЫЕ ПАРАМЕТРЫ      ",
    "                   |    №1     |     №2    |    №3     |    №4     |",
    "Окно УЗС  , мкс    | 100       | 0         | 0         | 0         |",
    "Ширина УЗС         | 0         | 0         | 0         | 0         |",
};
// 62 lines for a clean run. The warning after a failed read is not among them, so such tests
// expect kReportLines + 1.
constexpr std::size_t kReportLines = std::size(kExpectedReport);

// Joins the scripted meter to the job as the identification would leave things, except that no set
// is open yet. state.count starts at 3 so that the host's "n=3" can come only from the state. link
// needs line and host, and files needs dir, so these must stay declared first.
class ParameterReportTest : public ::testing::Test {
 protected:
  ParameterReportTest() : link(testing::MakeLink(line, host)), files(dir.path()) {
    FillParameterTable(table);
    meter = FixtureMeter();
    meter.Attach(line);
    state.count = 3;
  }

  JobResult Run() { return RunParameterReportJob(link, values, table, state, files, host); }
  // Reads the file from disk each time. Except in the three-run test the set is still open at that
  // point, so the job must have written its lines out by the time it returns.
  std::vector<std::string> FileLines() { return CrLfLines(ReadBytes(dir.path() / (std::string(kBase) + "_par.txt"))); }

  TempDir dir;
  FakeMeterLine line;
  ParameterMeter meter;
  HeadlessHost host;
  MeterLink link;
  MeterValueTable values;
  ParameterTable table;
  IdentificationState state;
  ReportFileSet files;
};

TEST_F(ParameterReportTest, TheReportMatchesTheHandWorkedTextLineByLine) {
  files.Create(kBase);
  // A flag left over from an earlier job must not bring the warning line into this report; the
  // line count below would show it.
  link.session.failureFlag = 1;
  Run();
  const std::string bytes = ReadBytes(dir.path() / (std::string(kBase) + "_par.txt"));
  ASSERT_GE(bytes.size(), 3u);
  // The file must start directly with the first title, without a UTF-8 byte order mark.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const std::vector<std::string> lines = CrLfLines(bytes);
  ASSERT_EQ(lines.size(), kReportLines);
  for (std::size_t i = 0; i < kReportLines; ++i) {
    EXPECT_EQ(lines[i], kExpectedReport[i]) << "line " << i + 1 << ": " << lines[i];
  }
}

TEST_F(ParameterReportTest, FixedLinesAndRowsHaveTheirLengths) {
  files.Create(kBase);
  Run();
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), kReportLines);
  const struct {
    std::size_t line;
    std::size_t length;
  } cases[] = {
      {1, 68}, {2, 68}, {3, 68}, {11, 69}, {13, 1}, {14, 68}, {21, 68}, {29, 40}, {30, 40}, {31, 40},
      {42, 30}, {43, 30}, {52, 34}, {53, 33}, {54, 42}, {56, 30}, {59, 39}, {60, 68}, {61, 68}, {62, 68},
  };
  for (const auto& c : cases) {
    ASSERT_LE(c.line, lines.size());
    EXPECT_EQ(Cp1251(lines[c.line - 1]).size(), c.length) << "line " << c.line;
  }
  // The heat coefficient 9.87 starts in column 11, 12.34 in column 10.
  EXPECT_EQ(lines[30].substr(10, 4), "9.87");
  // The rows of heat coefficients hold no Cyrillic, so byte offsets equal columns here and no
  // conversion is needed.
  EXPECT_EQ(lines[31].substr(9, 5), "12.34");
  // Parameter 50 has width 0: its value follows "| " with no padding.
  EXPECT_EQ(Cp1251(lines[54]).substr(19, 8), "| 512.0 ");  // columns, not UTF-8 bytes
}

// Progress is the parameter number * 100 / 122 in integer division: 2 gives 200 / 122 = 1, 121
// gives 12100 / 122 = 99, and only the last read reaches 100.
TEST_F(ParameterReportTest, ReadsZeroTo122WithProgressAndStatusTexts) {
  files.Create(kBase);
  Run();
  std::vector<int> expected(123);
  for (int i = 0; i <= 122; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(testing::ParameterRequests(line), expected);
  ASSERT_EQ(host.progressHistory.size(), 123u);
  EXPECT_EQ(host.progressHistory[1], 0);    // 1 * 100 div 122
  EXPECT_EQ(host.progressHistory[2], 1);
  EXPECT_EQ(host.progressHistory[61], 50);
  EXPECT_EQ(host.progressHistory[121], 99);
  EXPECT_EQ(host.progressHistory[122], 100);
  EXPECT_EQ(host.countText, "n=3");
  EXPECT_EQ(host.statusHistory, (std::vector<std::string>{kReading, kWritten}));
  EXPECT_EQ(host.debugLines, (std::vector<std::string>{"Memo1", "OK=0"}));
  // The value itself arrives whole; its last digit is lost only in the printed row.
  EXPECT_EQ(values.Parameter(51), 1000000.0);
}

// The separator comes from the host. The checked rows cover one, two and four decimals, a negative
// number and both halves of a heat row.
TEST_F(ParameterReportTest, TheCommaLocaleSeparatesEveryDecimalWithAComma) {
  host.separator = ',';
  files.Create(kBase);
  Run();
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), kReportLines);
  EXPECT_EQ(lines[2], "G макс., м3/час    | 25,5      | 0,0       | 0,0       | 0,0       |");
  EXPECT_EQ(lines[22], "Pconst.,Мпа        | 0,1234    | 0,0000    | 0,0000    | 0,0000    |");
  EXPECT_EQ(lines[30], "w1.1:=    9,87      | w2.1:=  12,34    |");
  EXPECT_EQ(lines[54], "Код 100 ом.        | 512,0   |");
  EXPECT_EQ(lines[56], "Код АЦП 4ма.       | -1,5    |");
}

TEST_F(ParameterReportTest, ThreeRunsAppendThreeCompleteReports) {
  files.Create(kBase);
  Run();
  Run();
  Run();
  files.Close();
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 3 * kReportLines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], kExpectedReport[i % kReportLines]) << "line " << i + 1;
  }
}

// A report that cannot be written is refused before the first frame: 123
// exchanges would otherwise be spent on a report that is then lost.
TEST_F(ParameterReportTest, WithNoOpenSetTheJobIsRefusedBeforeAnyFrame) {
  // Set to 1 as a marker: a job that had begun would have cleared it, so finding it unchanged
  // proves the refusal came first.
  link.session.failureFlag = 1;
  try {
    Run();
    // Reached only if Run returns normally; without it a job that throws nothing would pass the
    // test.
    ADD_FAILURE() << "no ReportFileError";
  } catch (const ReportFileError& e) {
    EXPECT_NE(std::string(e.what()).find("_par.txt"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(line.sent.empty());
  EXPECT_TRUE(host.statusHistory.empty());
  EXPECT_EQ(link.session.failureFlag, 1);  // the job never began
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ParameterReportTest, WithTheReportFolderGoneTheJobIsRefusedBeforeAnyFrame) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows removes no folder with a file open in it";
#endif
  // The set is opened first and its folder removed afterwards. On POSIX systems an open file
  // outlives its deleted name, so writing to it could still succeed and the report would be lost.
  // The open stream alone cannot reveal this, and the message has to name the full path.
  files.Create(kBase);
  std::filesystem::remove_all(dir.path());
  try {
    Run();
    ADD_FAILURE() << "no ReportFileError";
  } catch (const ReportFileError& e) {
    EXPECT_NE(std::string(e.what()).find((dir.path() / (std::string(kBase) + "_par.txt")).string()), std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(line.sent.empty());
  EXPECT_TRUE(host.statusHistory.empty());
}

TEST_F(ParameterReportTest, AFailedReadStopsTheReadsAndTheReportIsStillWritten) {
  files.Create(kBase);
  meter.silent = {40};
  // Parameters 41 and 122 come after the silent one and are not read in this run. Their preset
  // values must survive and be printed, which is why the report says "двухлучевой" although the
  // meter holds 0 for 122.
  values.Parameter(41) = 3.0;
  values.Parameter(122) = 2.0;
  const JobResult result = Run();
  EXPECT_EQ(result.failedExchanges, 1);
  EXPECT_EQ(result.filesWritten, 1);
  const std::vector<int> sent = testing::ParameterRequests(line);
  // Parameters 0 to 39 take one frame each. The silent 40 is asked 11 times, and then the reading
  // stops.
  ASSERT_EQ(sent.size(), 40u + 11u);
  EXPECT_EQ(sent[39], 39);
  EXPECT_EQ(sent.back(), 40);
  EXPECT_EQ(link.session.failureFlag, 1);
  // 3900 / 122 = 31 in integer division. The failed read itself reports no progress.
  EXPECT_EQ(host.progressHistory.back(), 39 * 100 / 122);
  EXPECT_EQ(values.Parameter(41), 3.0);
  EXPECT_GT(values.Parameter(40), 0.0);  // the yield of the 0x01 fill
  EXPECT_LT(values.Parameter(40), 1e-37);
  // The one failed exchange is named in the status and under the report.
  EXPECT_EQ(host.statusHistory, (std::vector<std::string>{kReading, "Параметры записаны, сбоев: 1"}));
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), kReportLines + 1);
  EXPECT_EQ(lines[2], "G макс., м3/час    | 25.5      | 0.0       | 0.0       | 0.0       |");
  EXPECT_EQ(lines[53], "Хорда              | 2       | двухлучевой");
  EXPECT_EQ(lines.back(),
            "ВНИМАНИЕ: не считано 1 значений (сбой связи), в отчете на их месте недостоверные данные");
}

TEST_F(ParameterReportTest, OnASilentLineTheFirstReadFailsAndIsCounted) {
  files.Create(kBase);
  line.responder = nullptr;
  Run();
  // Just the 11 tries for parameter 0. Going on through all 123 parameters would cost 123 * 11 =
  // 1353 frames on a dead line.
  EXPECT_EQ(testing::ParameterRequests(line).size(), 11u);
  EXPECT_EQ(host.jobStatus, "Параметры записаны, сбоев: 1");
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), kReportLines + 1);
  EXPECT_EQ(lines.back(),
            "ВНИМАНИЕ: не считано 1 значений (сбой связи), в отчете на их месте недостоверные данные");
}

// A failure of an earlier job does not spoil a clean report.
TEST_F(ParameterReportTest, ACleanRunAfterAFailedOneWritesNoWarning) {
  files.Create(kBase);
  meter.silent = {7};
  Run();
  meter.silent.clear();
  Run();
  EXPECT_EQ(host.jobStatus, kWritten);
  const std::vector<std::string> lines = FileLines();
  // The first report has 62 lines and its warning, the second 62 and none, 125 in all. The second
  // therefore starts at index 63, the kReportLines + 1 used below.
  ASSERT_EQ(lines.size(), 2 * kReportLines + 1);
  for (std::size_t i = 0; i < kReportLines; ++i) {
    EXPECT_EQ(lines[kReportLines + 1 + i], kExpectedReport[i]) << "line " << i + 1;
  }
}

// Builds the report straight from a value table. Parameters 9, 111 and 122 add a word after the
// closing bar, and NaN picks the same word as 0. Parameter 7 is the counterexample: an ordinary
// row ends with the bar alone, even for 9600.
TEST(ParameterReportEndPieces, NameWhatTheValueMeansAndNaNCountsAsZero) {
  ParameterTable table;
  FillParameterTable(table);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    int parameter;
    double value;
    std::size_t line;  // 1-based line of the report
    const char* end;
  } cases[] = {
      {9, 0.0, 52, "| ГДж"},    {9, 1.0, 52, "| Гкал"},         {9, nan, 52, "| ГДж"},
      {111, 0.0, 53, "| тонны"}, {111, 1.0, 53, "| м3"},          {111, nan, 53, "| тонны"},
      {122, 0.0, 54, "| однолучевой"}, {122, 2.0, 54, "| двухлучевой"}, {122, nan, 54, "| однолучевой"},
      {7, 9600.0, 50, "|"},
  };
  for (const auto& c : cases) {
    // A new table for each case, so that a value set by one case cannot reach the next.
    MeterValueTable values;
    values.Parameter(c.parameter) = c.value;
    const std::vector<std::string> lines = BuildParameterReport(values, table, '.');
    ASSERT_EQ(lines.size(), kReportLines);
    const std::string& row = lines[c.line - 1];
    // The label is compared as UTF-8 bytes, with its size taken from the same string; the end
    // piece below needs columns and is converted first.
    EXPECT_EQ(row.substr(0, table[c.parameter].label.size()), table[c.parameter].label);
    EXPECT_EQ(Cp1251(row).substr(29), Cp1251(c.end)) << c.parameter << " = " << c.value;  // column 30 on
  }
}

// The masks have fixed lengths, four and two stars. Neither the six digits of 123456 nor a NaN may
// change them, so the report does not even reveal how long a password is.
TEST(ParameterReportPasswords, AreMaskedWhateverTheMeterHolds) {
  ParameterTable table;
  FillParameterTable(table);
  MeterValueTable values;
  values.Parameter(1) = 123456.0;
  values.Parameter(2) = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::string> lines = BuildParameterReport(values, table, '.');
  EXPECT_EQ(lines[43], "Пароль на изм.     | ****    |");
  EXPECT_EQ(lines[44], "Пароль на обнул.   | **      |");
}

// Columns count from 1 and a later piece wins. "XYZ" at 9 runs to column 11 and lengthens the row
// of 10; "-" at 2 replaces the "b" alone. "!" at 14 lies beyond the end, so columns 12 and 13 are
// filled with blanks.
TEST(ReportRowTest, PiecesOverwriteAndLengthenTheRow) {
  ReportRow row(10);
  row.Put(1, "abc").Put(9, "XYZ").Put(2, "-");
  EXPECT_EQ(row.Text(), "a-c     XYZ");
  row.Put(14, "!");
  EXPECT_EQ(row.Text(), "a-c     XYZ  !");
}

}  // namespace
}  // namespace talvik
