// The CSV beside each archive report: parsed and compared, number by number,
// with the report of the same run; failed exchanges leave empty fields that
// the last row counts; the file is UTF-8 with one byte-order mark.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <set>

#include "archive_csv.h"
#include "system_error_text.h"
#include "report_lines.h"

namespace talvik::testing {
namespace {

// A folder where the CSV copy should be: the C runtime of Windows refuses it
// as access denied, POSIX as a directory.
#ifdef _WIN32
constexpr int kDirectoryInPlaceErrno = EACCES;
#else
constexpr int kDirectoryInPlaceErrno = EISDIR;
#endif

const std::string kBom = "\xEF\xBB\xBF";

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find(separator, pos);
    parts.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return parts;
    pos = end + separator.size();
  }
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsNumber(const std::string& s, char separator) {
  const std::string sep = separator == '.' ? "\\." : std::string(1, separator);
  return std::regex_match(s, std::regex("-?[0-9]+(" + sep + "[0-9]+)?"));
}

// Every number of the report's value cells and value lines, in file order:
// the 17 cells of each row (hour, day, month and the closing day row), then
// the one number of each "label : value" line. Title, serial number and the
// abnormal-situation table carry none.
std::vector<std::string> ReportNumbers(const std::vector<std::string>& lines, char separator) {
  std::vector<std::string> numbers;
  for (const std::string& line : lines) {
    if (line.find("Нештатные ситуации") != std::string::npos) break;
    const std::string dayRow = "|Cут. : ";
    const bool closing = line.rfind(dayRow, 0) == 0;
    if (closing || std::regex_search(line, std::regex("^\\| [0-9]{2}: \\|"))) {
      std::vector<std::string> cells = Split(line.substr(closing ? dayRow.size() : 7), "|");
      cells.pop_back();  // after the last bar: blank or "*"
      EXPECT_EQ(cells.size(), 17u) << line;
      for (const std::string& c : cells) {
        EXPECT_TRUE(IsNumber(Trim(c), separator)) << c << " in " << line;
        numbers.push_back(Trim(c));
      }
      continue;
    }
    const std::size_t colon = line.rfind(" : ");
    if (colon == std::string::npos) continue;
    const std::string value = Trim(line.substr(colon + 3));
    if (IsNumber(value, separator)) numbers.push_back(value);
  }
  return numbers;
}

struct Csv {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> values;  // value fields in file order, empty where left out
  int emptyCount = -1;              // as the last row states it
};

Csv ParseCsv(const std::string& raw) {
  Csv csv;
  EXPECT_EQ(raw.substr(0, 3), kBom);
  EXPECT_EQ(raw.find(kBom, 3), std::string::npos) << "one byte-order mark, at the start";
  std::vector<std::string> lines = Split(raw.substr(3), "\r\n");
  EXPECT_EQ(lines.back(), "") << "every row ends in CR LF";
  lines.pop_back();
  for (const std::string& line : lines) csv.rows.push_back(Split(line, ";"));
  for (std::size_t i = 0; i + 1 < csv.rows.size(); ++i) {
    const auto& r = csv.rows[i];
    if (r[0] == "Серийный номер" || r[0] == "Час" || r[0] == "Сут") continue;  // serial number, header
    if (r.size() == 19) {
      csv.values.insert(csv.values.end(), r.begin() + 1, r.begin() + 18);  // the 17 values; not the НС labels
    } else if (r.size() == 18) {
      csv.values.insert(csv.values.end(), r.begin() + 1, r.end());  // the closing day row has no word
    } else if (r.size() == 2) {
      csv.values.push_back(r[1]);
    }
  }
  const auto& last = csv.rows.back();
  EXPECT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0], "Пустых значений (сбой обмена)");
  csv.emptyCount = std::stoi(last[1]);
  return csv;
}

// Exchanges the meter does not answer; the rest as the ArchiveMeter says.
void SilenceOn(ArchiveBench& b, std::set<std::tuple<int, int, int, std::uint32_t>> silent) {
  auto inner = b.line.responder;
  b.line.responder = [inner, silent](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
    const ArchiveAsk a = AskOf(r);
    if (silent.count({a.code, a.kind, a.item, a.stamp}) != 0) return std::nullopt;
    return inner(r);
  };
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

constexpr std::uint32_t kHour0 = 1104010000u;     // 1 April 2011, 00:00
constexpr std::uint32_t kDay1 = 1104012300u;      // 1 April 2011, 23:00
constexpr std::uint32_t kMarch31 = 1103312300u;

void LoadValues(ArchiveMeter& m) {
  m.Real(0, kHour0, 0, 12.5f);
  m.Real(0, kHour0, 3, 1234.0f);
  m.Real(0, kHour0 + 300, 9, 70.25f);
  m.Real(0, kHour0 + 300, 13, 0.625f);
  m.Real(0, kHour0 + 500, 4, -1.5f);
  m.Integer(0, kHour0 + 500, 5, 5000);
  m.Integer(0, kHour0 + 500, 17, 1u << 12);
  m.Real(1, kDay1, 0, 300.0f);
  m.Real(1, kDay1, 10, 45.5f);
  m.Integer(1, kDay1, 5, 200000);
  m.Integer(1, kDay1, 7, 150000);
  m.Integer(1, kDay1, 8, 220000);
  m.Integer(1, kDay1, 17, 1u << 3);
  for (std::uint8_t i = 0; i <= 8; ++i) {
    m.Integer(3, kDay1, i, 1000u * (i + 1) + 7);
    m.Integer(3, 1104302300u, i, 5000u * (i + 1) + 3);
    m.Integer(3, kMarch31, i, 100u * (i + 1));
  }
  m.Real(2, 1104252300u, 2, 150.25f);
  m.Integer(2, 1104252300u, 8, 7200000);
}

struct CsvCase {
  const char* name;
  JobResult (*job)(ArchiveJobContext&);
  ReportFile file;
  const char* ending;
  char separator;
  double volume;  // entry 111
  std::set<std::tuple<int, int, int, std::uint32_t>> silent;
  int empties;
};
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CsvCase>& Cases() {
  static const std::vector<CsvCase> cases{
      // Hour 3 T1, hour 5 word, the day's Tc (its cell and Toc, Tнc1, Tнc2), the day's Q1.
      {"hourly_comma", RunHourlyJob, ReportFile::Hourly, "_chas.csv", ',', 0.0,
       {{kCmdReadArchiveReal, 0, 9, kHour0 + 300}, {kCmdReadArchiveInteger, 0, 17, kHour0 + 500},
        {kCmdReadArchiveInteger, 1, 8, kDay1}, {kCmdReadArchiveInteger, 3, 4, kDay1}},
       1 + 1 + 4 + 1},
      {"hourly_point_volume", RunHourlyJob, ReportFile::Hourly, "_chas.csv", '.', 1.0, {}, 0},
      // Day 1 M1, the start snapshot's B2: the end value stays, its growth is empty.
      {"daily_comma", RunDailyJob, ReportFile::Daily, "_sut.csv", ',', 0.0,
       {{kCmdReadArchiveReal, 1, 0, kDay1}, {kCmdReadArchiveInteger, 3, 7, kMarch31}}, 2},
      {"monthly_comma", RunMonthlyJob, ReportFile::Monthly, "_mes.csv", ',', 0.0,
       {{kCmdReadArchiveReal, 2, 13, 1104252300u}}, 1},
  };
  return cases;
}

class ArchiveCsvTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(ArchiveCsvTest, HoldsEveryNumberOfTheReportAndLeavesFailedValuesEmpty) {
  const CsvCase& c = GetParam();
  ArchiveBench b;
  LoadValues(b.meter);
  SilenceOn(b, c.silent);
  b.values.Parameter(3) = 25;  // the reporting day
  b.values.Parameter(111) = c.volume;
  b.host.separator = c.separator;
  b.host.picked = {2011, 4, 1, 0, 0, 0};
  b.host.now = {2011, 5, 20, 10, 0, 0};
  c.job(b.ctx);

  const std::filesystem::path path = CsvPathOf(b.files, c.file);
  EXPECT_EQ(path.filename().string(), "1234D2011_04_20_10_00" + std::string(c.ending));
  EXPECT_EQ(path.parent_path(), b.files.PathOf(c.file).parent_path());
  const Csv csv = ParseCsv(ReadAll(path));
  const std::vector<std::string> report = ReportNumbers(b.Lines(c.file), c.separator);
  ASSERT_EQ(csv.values.size(), report.size());
  int empties = 0;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (csv.values[i].empty()) {
      ++empties;
      continue;
    }
    EXPECT_EQ(csv.values[i], report[i]) << "value " << i;
  }
  // The hourly word is no number of the report, but its empty field counts.
  const int wordEmpties = c.job == RunHourlyJob && !c.silent.empty() ? 1 : 0;
  EXPECT_EQ(empties + wordEmpties, c.empties);
  EXPECT_EQ(csv.emptyCount, c.empties);
  // The report's closing line counts the same values.
  const std::vector<std::string> lines = b.Lines(c.file);
  if (c.empties > 0) {
    EXPECT_EQ(lines.back(), "ВНИМАНИЕ: не считано " + std::to_string(c.empties) +
                                " значений (сбой связи), в отчете на их месте недостоверные данные");
  }

  // The header names the report's columns with their units.
  const auto header = std::find_if(csv.rows.begin(), csv.rows.end(),
                                   [](const auto& r) { return r[0] == "Час" || r[0] == "Сут"; });
  ASSERT_NE(header, csv.rows.end());
  ASSERT_EQ(header->size(), 19u);
  EXPECT_EQ((*header)[1], c.volume > 0.5 ? "G1, м3/ч" : "M1, т/ч");
  EXPECT_EQ((*header)[5], "T1, гр.С");
  EXPECT_EQ((*header)[9], "P1, Мпа");
  EXPECT_EQ((*header)[13], "W1, Гдж/ч");
  EXPECT_EQ((*header)[17], "Tc, ч");
  // The names programs read are in Latin letters, the units and words Russian.
  for (std::size_t i = 1; i <= 17; ++i) {
    const std::string name = (*header)[i].substr(0, (*header)[i].find(','));
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
        << (*header)[i];
  }
  if (c.job == RunHourlyJob) {
    std::vector<std::string> labels;  // the rows of one value, in file order, but the serial's and the count's
    for (std::size_t i = 0; i + 1 < csv.rows.size(); ++i)
      if (csv.rows[i].size() == 2 && csv.rows[i][0] != "Серийный номер") labels.push_back(csv.rows[i][0]);
    const std::vector<std::string> mass{"Toc, ч", "Tns1, ч", "Tns2, ч", "M1, т", "M2, т", "M3, т", "M4, т",
                                        "Q1, Гдж", "B1, ч", "Q2, Гдж", "B2, ч", "Tc, ч"};
    const std::vector<std::string> volume{"Toc, ч", "Tns1, ч", "Tns2, ч", "G1, м3", "G2, м3", "G3, м3", "G4, м3",
                                          "Q1, Гдж", "B1, ч", "Q2, Гдж", "B2, ч", "Tc, ч"};
    EXPECT_EQ(labels, c.volume > 0.5 ? volume : mass);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ArchiveCsvTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveCsv, ASecondRunAppendsItsTableWithoutASecondMark) {
  ArchiveBench b;
  LoadValues(b.meter);
  b.host.picked = {2011, 4, 25, 0, 0, 0};
  b.values.Parameter(3) = 25;
  RunMonthlyJob(b.ctx);
  const std::string first = ReadAll(CsvPathOf(b.files, ReportFile::Monthly));
  RunMonthlyJob(b.ctx);
  const std::string both = ReadAll(CsvPathOf(b.files, ReportFile::Monthly));
  EXPECT_EQ(both, first + first.substr(3));
  // Title, serial number, header, the row labelled with the reporting day, the count.
  EXPECT_EQ(first,
            kBom + "Протокол среднемесячных значений за месяц:2011.04\r\nСерийный номер;1234\r\n"
                   "Сут;M1, т/ч;M2, т/ч;M3, т/ч;M4, т/ч;T1, гр.С;T2, гр.С;T3, гр.С;T4, гр.С;P1, Мпа;P2, Мпа;P3, Мпа;"
                   "P4, Мпа;W1, Гдж/ч;W2, Гдж/ч;B1, ч;B2, ч;Tc, ч;НС\r\n"
                   "25;0.000;0.0000;150.25;0;0.00;0.00;0.00;0.00;0.000;0.000;0.000;0.000;0.000;0.0000;0.00;0.00;"
                   "720.00;\r\n"
                   "Пустых значений (сбой обмена);0\r\n");
}

TEST(ArchiveCsv, AValueThatIsNoNumberIsAnEmptyCellCountedInItsOwnRow) {
  ArchiveCsv csv('.');
  csv.AddHours("a", -HUGE_VAL * 10000.0, true);  // "-inf" would start a formula
  csv.AddHours("b", std::nan(""), true);
  csv.AddHours("c", 10000.0, false);  // a failed exchange, counted as before
  csv.AddHours("d", 10000.0, true);  // an hour in ticks of 1/10000 h
  EXPECT_EQ(csv.Text(), "a;\r\nb;\r\nc;\r\nd;1.00\r\nПустых значений (сбой обмена);1\r\nПустых значений (не число);2\r\n");
}

TEST(ArchiveCsv, AFieldWithTheSeparatorOrAQuoteIsQuoted) {
  ArchiveCsv csv(',');
  csv.AddText("a;b \"c\"");
  EXPECT_EQ(csv.Text(), "\"a;b \"\"c\"\"\"\r\nПустых значений (сбой обмена);0\r\n");
}

TEST(ArchiveCsv, ATextThatASpreadsheetWouldTakeForAFormulaStaysText) {
  const std::pair<const char*, const char*> cases[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"=1+2", "'=1+2"},
      {"+7 900 123", "'+7 900 123"},
      {"-Котельная", "'-Котельная"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rCR", "\"'\rCR\""},
      {"Котельная =1", "Котельная =1"},  // only the first character counts
      {"-5.25", "-5.25"},                // numbers untouched
      {"-5,25", "-5,25"},
      {"+12", "+12"},
      {"-1.5e+03", "-1.5e+03"},
      {"-", "-"},  // the summary's "nothing here"
      {"-5.", "'-5."},
      {"", ""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(ArchiveCsv, AnUnwritableFileIsAReportFileErrorNamingIt) {
  ArchiveBench b;
  std::filesystem::create_directory(CsvPathOf(b.files, ReportFile::Monthly));  // a folder in the file's place
  b.values.Parameter(3) = 25;
  try {
    RunMonthlyJob(b.ctx);
    FAIL() << "no error";
  } catch (const ReportFileError& e) {
    EXPECT_NE(std::string(e.what()).find("_mes.csv"), std::string::npos) << e.what();
  }
  // The report itself is complete, to its last line, as a run whose CSV
  // could be written leaves it; the status does not claim success.
  ArchiveBench sound;
  sound.values.Parameter(3) = 25;
  sound.line.responder = b.line.responder;
  RunMonthlyJob(sound.ctx);
  EXPECT_FALSE(b.Lines(ReportFile::Monthly).empty());
  EXPECT_EQ(b.Lines(ReportFile::Monthly), sound.Lines(ReportFile::Monthly));
  // The report is whole, so its end text stands, with what was not written.
  EXPECT_EQ(sound.host.jobStatus, "Архивы записаны");
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны; CSV не записан: " + SystemErrorText(kDirectoryInPlaceErrno));
}

TEST(ArchiveCsv, AnUnwritableFileLeavesTheAbnormalTableAndTheWarningInTheReport) {
  // The word goes unanswered: its fill sets abnormal bits, and one exchange failed.
  const auto silentWord = [](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
    if (r[2] == kCmdReadArchiveInteger && r[3] == 17) return std::nullopt;
    return FakeMeterLine::Answer(r[1], r[2], r[3], r[4], 0);
  };
  ArchiveBench b;
  std::filesystem::create_directory(CsvPathOf(b.files, ReportFile::Monthly));
  b.line.responder = silentWord;
  EXPECT_THROW(RunMonthlyJob(b.ctx), ReportFileError);
  const std::vector<std::string> lines = b.Lines(ReportFile::Monthly);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ВНИМАНИЕ: не считано 1 значений (сбой связи), в отчете на их месте недостоверные данные");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "| Час |   Обозначение НС                             |"), lines.end());
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны, сбоев: 1; CSV не записан: " + SystemErrorText(kDirectoryInPlaceErrno));
}

}  // namespace
}  // namespace talvik::testing
