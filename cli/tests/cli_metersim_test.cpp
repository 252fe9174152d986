// talvarc-cli as a user runs it, against the simulated meter on a
// pseudo-terminal: its report files beside those the window's own job path
// writes for the same meter and dates, its exit codes and its --json.
#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "archive_jobs.h"
#include "cli_options.h"
#include "cli_process.h"
#include "cp1251.h"
#include "headless_host.h"
#include "identification_job.h"
#include "metersim_process.h"
#include "parameter_report_job.h"
#include "qt_serial_library.h"
#include "talvarc_state.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 120000;

using testing::ReadFile;

// The report files of a folder by their endings (_par.txt, ...), with their bytes.
std::map<std::string, std::string> ReportsByEnding(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    for (const char* ending : kReportFileEndings)
      if (name.size() > std::string(ending).size() && name.ends_with(ending)) out[ending] = ReadFile(entry.path());
  }
  return out;
}

QStringList Device(const MeterSimProcess& sim) {
  return {QStringLiteral("--device"), QString::fromStdString(sim.DevicePath())};
}

// A name programs read: Latin letters and digits only.
bool LatinName(const QString& name) {
  return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
    return c.unicode() < 128 && c.isLetterOrNumber();
  });
}

std::vector<QJsonObject> JsonLines(const std::string& out) {
  std::vector<QJsonObject> records;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    records.push_back(doc.object());
  }
  return records;
}

// The window's path: its state record, the job functions its click
// handlers call, a host without a window, the same serial layer.
void RunJobsAsTheWindowDoes(const std::string& device, const fs::path& arc) {
  QtSerialLibrary serial([device](std::uint8_t) { return device; });
  HeadlessHost host;
  auto s = std::make_unique<TalvarcState>(arc);
  s->link.serial = &serial;
  s->link.pump = &host;
  s->link.session.portNumber = 1;
  FillParameterTable(s->parameters);
  ASSERT_EQ(serial.OpenCom(1, 115200, 8, 0, 0), 0);
  RunIdentificationJob(s->link, s->values, s->energyUnit, s->columns, s->ident, s->files, host);
  RunParameterReportJob(s->link, s->values, s->parameters, s->ident, s->files, host);
  host.picked = PcDateTime{2011, 3, 2, 0, 0, 0};
  RunArchiveJob(RunHourlyJob, *s, host);
  host.picked = PcDateTime{2011, 2, 1, 0, 0, 0};
  RunArchiveJob(RunDailyJob, *s, host);
  RunArchiveJob(RunMonthlyJob, *s, host);
  s->files.Close();
  serial.CloseCom(1);
}

class CliMeterSimTest : public ::testing::Test {
 protected:
  fs::path Arc() const { return home.Root() / "arc"; }
  TalvikHome home;
};

TEST_F(CliMeterSimTest, ReportFilesAreByteForByteThoseOfTheWindowsJobs) {
  MeterSimProcess cliMeter;
  MeterSimProcess windowMeter;
  CliProcess cli(home.Root(), Device(cliMeter) << "--params" << "--hourly" << "2011-03-02" << "--daily" << "2011-02"
                                               << "--monthly" << "2011-02" << "--csv" << "--quiet");
  const fs::path windowArc = home.Root() / "window-arc";
  fs::create_directory(windowArc);
  RunJobsAsTheWindowDoes(windowMeter.DevicePath(), windowArc);  // meanwhile, on its own meter

  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  EXPECT_EQ(cli.Err(), "");  // --quiet: nothing but errors
  const auto mine = ReportsByEnding(Arc());
  const auto window = ReportsByEnding(windowArc);
  ASSERT_EQ(mine.size(), 4u);
  ASSERT_EQ(window.size(), 4u);
  for (const auto& [ending, bytes] : window) {
    SCOPED_TRACE(ending);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(mine.at(ending) == bytes);
  }
  // --csv: the archives' CSV copies too, the same bytes as the window's.
  const auto csvByEnding = [](const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".csv")) out[name.substr(name.rfind('_'))] = ReadFile(entry.path());
    }
    return out;
  };
  const auto myCsv = csvByEnding(Arc());
  const auto windowCsv = csvByEnding(windowArc);
  ASSERT_EQ(windowCsv.size(), 3u);
  ASSERT_EQ(myCsv.size(), 3u);
  for (const auto& [ending, bytes] : windowCsv) EXPECT_TRUE(myCsv.at(ending) == bytes) << ending;
  // The hourly title, as the report's own text names the day.
  EXPECT_EQ(Utf8FromCp1251(mine.at("_chas.txt").substr(0, 60)).rfind("Протокол среднечасовых значений за сутки:2011.03.02", 0), 0u);
}

// Column c of the row of hour h in the hourly report ("| 05: | 13.250 | ...").
double HourlyCell(const std::string& report, int hour, int column) {
  char start[8];
  std::snprintf(start, sizeof start, "| %02d: |", hour);
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream cells(line);
    std::string cell;
    for (int c = 0; c <= column + 1; ++c) std::getline(cells, cell, '|');
    return std::stod(cell);
  }
  ADD_FAILURE() << "no row " << hour;
  return NAN;
}

TEST_F(CliMeterSimTest, JsonHoldsTheReportsValues) {
  MeterSimProcess meter;
  CliProcess cli(home.Root(), Device(meter) << "--hourly" << "2011-03-02" << "--json");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  ASSERT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  const std::vector<QJsonObject> records = JsonLines(cli.Out());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][QStringLiteral("job")].toString(), QStringLiteral("identification"));
  const QJsonObject hourly = records[1];
  EXPECT_EQ(hourly[QStringLiteral("job")].toString(), QStringLiteral("hourly"));
  EXPECT_EQ(hourly[QStringLiteral("serial")].toString(), QStringLiteral("40123"));
  EXPECT_EQ(hourly[QStringLiteral("failures")].toInt(), 0);
  EXPECT_EQ(hourly[QStringLiteral("stamps")].toArray().size(), 24);
  EXPECT_EQ(hourly[QStringLiteral("stamps")].toArray()[5].toString(), QStringLiteral("2011-03-02 05:00"));
  const QJsonArray files = hourly[QStringLiteral("files")].toArray();
  ASSERT_EQ(files.size(), 1);
  const std::string report = ReadFile(Arc() / files[0].toString().toStdString());
  ASSERT_FALSE(report.empty());
  for (const auto& entry : fs::directory_iterator(Arc()))  // no CSV without --csv
    EXPECT_NE(entry.path().extension(), ".csv") << entry.path();

  const QJsonArray hours = hourly[QStringLiteral("values")].toObject()[QStringLiteral("hours")].toArray();
  ASSERT_EQ(hours.size(), 24);
  // Each value by its report name, with its unit and its exchange's success.
  const QJsonObject five = hours[5].toObject()[QStringLiteral("values")].toObject();
  // The simulator's T1 of 2011-03-02 05:00 is 68 + 5/4.
  EXPECT_EQ(five[QStringLiteral("T1")].toObject(),
            (QJsonObject{{QStringLiteral("value"), 69.25}, {QStringLiteral("unit"), QStringLiteral("°C")},
                         {QStringLiteral("ok"), true}}));
  EXPECT_EQ(five[QStringLiteral("M1")].toObject()[QStringLiteral("unit")].toString(), QStringLiteral("т/ч"));
  EXPECT_EQ(five[QStringLiteral("P1")].toObject()[QStringLiteral("unit")].toString(), QStringLiteral("МПа"));
  EXPECT_EQ(five[QStringLiteral("W1")].toObject()[QStringLiteral("unit")].toString(), QStringLiteral("Гкал/ч"));
  EXPECT_EQ(five[QStringLiteral("Tc")].toObject()[QStringLiteral("unit")].toString(), QStringLiteral("ч"));
  EXPECT_EQ(five.size(), 17);
  for (const QString& name : five.keys()) EXPECT_TRUE(LatinName(name)) << name.toStdString();
  EXPECT_EQ(hours[5].toObject()[QStringLiteral("word")].toDouble(), 4096);  // T1< at 05:00
  // Every hour's M1 (column 1) and T1 (column 5) exactly as the report prints them.
  for (int h = 0; h < 24; ++h) {
    SCOPED_TRACE(h);
    const QJsonObject values = hours[h].toObject()[QStringLiteral("values")].toObject();
    EXPECT_NEAR(values[QStringLiteral("M1")].toObject()[QStringLiteral("value")].toDouble(), HourlyCell(report, h, 1), 1e-9);
    EXPECT_NEAR(values[QStringLiteral("T1")].toObject()[QStringLiteral("value")].toDouble(), HourlyCell(report, h, 5), 1e-9);
    EXPECT_TRUE(values[QStringLiteral("T1")].toObject()[QStringLiteral("ok")].toBool());
  }
}

// The simulator's current values and counters (its built-in table), the
// maximum flows 50 (3 decimals), Gcal: each named with its unit as the tabs
// show it; the hourly job's integrators at the end of 2011-03-02, day 4079
// since 2000-01-01 times each item's daily growth, as the report prints them.
TEST_F(CliMeterSimTest, JsonNamesTheCurrentValuesCountersAndIntegratorsWithTheirUnits) {
  MeterSimProcess meter({"--set", "counter 24 4096"});  // T1< in the first abnormal word
  CliProcess cli(home.Root(), Device(meter) << "--current" << "--hourly" << "2011-03-02" << "--json" << "--quiet");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  ASSERT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  const std::vector<QJsonObject> records = JsonLines(cli.Out());
  ASSERT_EQ(records.size(), 3u);
  const auto field = [](double value, const char* unit) {
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("unit"), QString::fromUtf8(unit)},
                       {QStringLiteral("ok"), true}};
  };
  struct Expected {
    const char* group;
    const char* name;
    double value;
    const char* unit;
  };
  const Expected kCases[] = {
      {"current", "G1", 12.5, "м3/ч"},      {"current", "T2", 40.25, "°C"},     {"current", "P2", 0.313, "МПа"},
      {"current", "PL2", 992.3, "кг/м3"},   {"current", "E1", 295.5, "кДж/кг"}, {"current", "m3", 2.938, "т/ч"},
      {"current", "W2", 0.063, "Гкал/ч"},   {"counters", "M1", 12345.67, "т"},  {"counters", "Q1", 987.65, "Гкал"},
      {"counters", "Q2", 43.21, "Гкал"},    {"counters", "B1", 12345.6789, "ч"}, {"counters", "B2", 12340, "ч"},
      {"counters", "Tc", 12345.6789, "ч"},
  };
  const QJsonObject current = records[1][QStringLiteral("values")].toObject();
  for (const Expected& e : kCases)
    EXPECT_EQ(current[QString::fromLatin1(e.group)].toObject()[QString::fromUtf8(e.name)].toObject(),
              field(e.value, e.unit))
        << e.group << " " << e.name;
  EXPECT_EQ(current[QStringLiteral("current")].toObject().size(), 26);
  EXPECT_EQ(current[QStringLiteral("counters")].toObject().size(), 9);
  for (const char* group : {"current", "counters"})
    for (const QString& name : current[QString::fromLatin1(group)].toObject().keys())
      EXPECT_TRUE(LatinName(name)) << group << " " << name.toStdString();
  // What no tab shows stays in the record, raw: entries 278, 279, 284..286, 521..535.
  const QJsonObject unshown = current[QStringLiteral("unshown")].toObject();
  EXPECT_EQ(unshown[QStringLiteral("current")].toObject().keys(),
            (QStringList{"278", "279", "284", "285", "286"}));
  EXPECT_EQ(unshown[QStringLiteral("counters")].toObject().size(), 15);
  EXPECT_EQ(current[QStringLiteral("abnormal")].toObject(),
            (QJsonObject{{QStringLiteral("word"), 4096}, {QStringLiteral("flags"), QJsonArray{QStringLiteral("T1<")}},
                         {QStringLiteral("ok"), true}}));

  const QJsonObject integrators =
      records[2][QStringLiteral("values")].toObject()[QStringLiteral("integrators")].toObject();
  EXPECT_EQ(integrators[QStringLiteral("M1")].toObject(), field(1223700, "т"));     // 30000 * 4079 / 100
  EXPECT_EQ(integrators[QStringLiteral("M3")].toObject(), field(203950, "т"));      // 5000 * 4079 / 100
  EXPECT_EQ(integrators[QStringLiteral("Q1")].toObject(), field(36711, "Гкал"));    // 900 * 4079 / 100
  EXPECT_EQ(integrators[QStringLiteral("Q2")].toObject(), field(6118.5, "Гкал"));   // 150 * 4079 / 100
  EXPECT_EQ(integrators[QStringLiteral("B1")].toObject(), field(95856.5, "ч"));     // 235000 * 4079 / 10000
  EXPECT_EQ(integrators[QStringLiteral("Tc")].toObject(), field(97488.1, "ч"));  // 239000 * 4079 / 10000
  EXPECT_EQ(integrators.size(), 9);
  for (const QString& name : integrators.keys()) EXPECT_TRUE(LatinName(name)) << name.toStdString();
}

TEST_F(CliMeterSimTest, BadUsageIsTwoAndTouchesNoLine) {
  MeterSimProcess meter;
  CliProcess cli(home.Root(), Device(meter) << "--hourly" << "2011-02-30");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitUsage);
  EXPECT_NE(cli.Err().find("--hourly"), std::string::npos) << cli.Err();
  EXPECT_TRUE(ReportsByEnding(Arc()).empty());
}

TEST_F(CliMeterSimTest, APortThatDoesNotOpenIsThree) {
  CliProcess cli(home.Root(), {QStringLiteral("--device"), QString::fromStdString((home.Root() / "no-such-tty").string()),
                               QStringLiteral("--current")});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen);
  EXPECT_NE(cli.Err().find("no-such-tty"), std::string::npos) << cli.Err();
}

TEST_F(CliMeterSimTest, AMissingReportFolderIsThree) {
  MeterSimProcess meter;
  CliProcess cli(home.Root(), Device(meter) << "--params" << "--out" << QString::fromStdString((home.Root() / "nowhere").string()));
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen);
  EXPECT_NE(cli.Err().find("nowhere"), std::string::npos) << cli.Err();
}

TEST_F(CliMeterSimTest, FailedExchangesAreOneWithTheFilesWrittenAndTheCountsOnStderr) {
  // Each answer's sum is spoilt with probability 0.75: an exchange fails
  // when all eleven attempts are spoilt. Seeded, so the same exchanges fail
  // every run; this seed lets the identification through.
  MeterSimProcess meter({"--fault", "garble=0.75", "--seed", "4"});
  CliProcess cli(home.Root(), Device(meter) << "--current" << "--monthly" << "2011-02");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();
  EXPECT_NE(cli.Err().find("сбоев обмена: "), std::string::npos) << cli.Err();
  const auto reports = ReportsByEnding(Arc());
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_FALSE(reports.at("_mes.txt").empty());
}

// An identification-only run says what it found: the simulator's built-in
// meter is serial 40123 with heat in Gcal; the four report files it made
// (empty until their jobs) are named in the order _par, _chas, _sut, _mes.
TEST_F(CliMeterSimTest, AnIdentificationOnlyRunNamesTheSerialTheEnergyUnitAndTheReportFiles) {
  MeterSimProcess meter;
  CliProcess cli(home.Root(), Device(meter));
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), 0) << cli.Err();
  std::string stem;
  for (const auto& entry : fs::directory_iterator(Arc())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("_par.txt")) stem = name.substr(0, name.size() - 8);
  }
  ASSERT_EQ(stem.rfind("40123D", 0), 0u) << stem;
  const std::string line = "Прибор: заводской № 40123, энергия в Гкал; файлы отчетов в " + Arc().string() + ": " +
                           stem + "_par.txt, " + stem + "_chas.txt, " + stem + "_sut.txt, " + stem + "_mes.txt\n";
  const std::size_t at = cli.Err().find(line);
  EXPECT_NE(at, std::string::npos) << cli.Err();
  EXPECT_EQ(cli.Err().find(line, at + 1), std::string::npos) << "said twice";
  EXPECT_TRUE(cli.Out().empty()) << cli.Out();
}

TEST_F(CliMeterSimTest, ASilentMeterIsFiveAfterTheFirstRequestWithNoReportFiles) {
  MeterSimProcess meter({"--fault", "silent"});
  const auto start = std::chrono::steady_clock::now();
  CliProcess cli(home.Root(), Device(meter) << "--params" << "--quiet" << "--json");
  // Said at once: when the first request's attempts are used up, not at the end.
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  const std::vector<QJsonObject> records = JsonLines(cli.Out());
  ASSERT_EQ(records.size(), 1u) << cli.Out();  // no job record: the one object that says why
  EXPECT_EQ(records[0][QStringLiteral("exit")].toInt(), kExitMeterSilent);
  EXPECT_TRUE(records[0][QStringLiteral("error")].toString().startsWith(QStringLiteral("прибор не отвечает")));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(cli.ExitCode(), kExitMeterSilent) << cli.Err();
  EXPECT_LT(took, std::chrono::seconds(60));  // one exchange (11 x 3 s), not the eight of the identification
  EXPECT_NE(cli.Err().find("Прибор не отвечает: проверьте кабель, скорость и адрес"), std::string::npos) << cli.Err();
  EXPECT_TRUE(fs::is_empty(Arc()));
}

TEST_F(CliMeterSimTest, APortThatGoesAwayEndsTheRunAtOnceWithTheReportClosedAndAMessage) {
  // The identification's 8 reads and 32 of the hourly job, then the line is gone.
  MeterSimProcess meter({"--exit-after", "40"});
  const auto started = std::chrono::steady_clock::now();
  CliProcess cli(home.Root(), Device(meter) << "--hourly" << "2011-03-02" << "--monthly" << "2011-02");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen) << cli.Err();
  EXPECT_NE(cli.Err().find("Связь с портом потеряна: устройство отключено? Порт: " + meter.DevicePath() + "."),
            std::string::npos)
      << cli.Err();
  const auto reports = ReportsByEnding(Arc());
  const std::string hourly = Utf8FromCp1251(reports.at("_chas.txt"));
  // Every value after the loss counted as not read, the closing line written.
  EXPECT_NE(hourly.find("ВНИМАНИЕ: не считано "), std::string::npos) << hourly;
  EXPECT_TRUE(hourly.ends_with("значений (сбой связи), в отчете на их месте недостоверные данные\r\n"));
  EXPECT_TRUE(reports.at("_mes.txt").empty());  // the jobs after it are not run
}

// The meter stops answering after the identification's 8 reads and 4 of the
// monthly job's, the line left open (a converter that hung): after three
// exchanges in a row without a byte the job is given up, the rest counted
// failed at once, the report closed with its warning line. About 100 s.
TEST_F(CliMeterSimTest, GoneSilentALineThatStopsAnsweringEndsTheJobWithThree) {
  MeterSimProcess meter({"--silent-after", "12"});
  const auto started = std::chrono::steady_clock::now();
  CliProcess cli(home.Root(), Device(meter) << "--monthly" << "2011-02");
  ASSERT_TRUE(cli.Finish(200000));
  // 3 x 11 attempts of 3.03 s, not the 17 exchanges' 9 minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(130));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen) << cli.Err();
  EXPECT_NE(cli.Err().find("Прибор перестал отвечать (" + meter.DevicePath() + "): задание прервано"),
            std::string::npos)
      << cli.Err();
  const auto reports = ReportsByEnding(Arc());
  const std::string monthly = Utf8FromCp1251(reports.at("_mes.txt"));
  EXPECT_TRUE(monthly.ends_with("значений (сбой связи), в отчете на их месте недостоверные данные\r\n")) << monthly;
}

// A meter that needs 3.1 s for each answer and queues what it is sent: the
// identification reads it, and stderr says once that the wait grew. About 30 s.
TEST_F(CliMeterSimTest, SlowMeterIsReadAndToldOnce) {
  MeterSimProcess meter({"--queue-delay-ms", "3100"});
  CliProcess cli(home.Root(), Device(meter));
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  const std::string told = "talvarc-cli: Прибор отвечает медленно (3,1 с): ожидание ответа увеличено\n";
  const std::size_t at = cli.Err().find(told);
  EXPECT_NE(at, std::string::npos) << cli.Err();
  EXPECT_EQ(cli.Err().find(told, at + 1), std::string::npos) << cli.Err();
  EXPECT_NE(cli.Err().find("Идентификация: запросов "), std::string::npos) << cli.Err();
}

TEST_F(CliMeterSimTest, TheParameterReportsJsonSaysOfEachValueWhetherItWasRead) {
  MeterSimProcess meter;
  CliProcess cli(home.Root(), Device(meter) << "--params" << "--json");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  ASSERT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  const std::vector<QJsonObject> records = JsonLines(cli.Out());
  ASSERT_EQ(records.size(), 2u);
  const QJsonObject params = records[1];
  ASSERT_EQ(params[QStringLiteral("job")].toString(), QStringLiteral("params"));
  const QJsonObject values = params[QStringLiteral("values")].toObject();
  const QJsonObject ok = params[QStringLiteral("ok")].toObject();
  EXPECT_EQ(ok.keys(), values.keys());
  for (const QString& key : ok.keys()) EXPECT_TRUE(ok[key].toBool()) << key.toStdString();
  EXPECT_EQ(values[QStringLiteral("3")].toDouble(), 25);  // the reporting day
}

TEST_F(CliMeterSimTest, JsonEndsWithOneErrorObjectWhenTheRunEndsWithTwoOrThree) {
  MeterSimProcess gone({"--exit-after", "3"});
  struct Case {
    QStringList args;
    int exit;
    std::string error;  // how the error text starts
  };
  const Case cases[] = {
      {{"--device", "", "--json"}, kExitUsage, "--device: путь к устройству пуст"},
      {{"--port", "1", "--phone", "", "--json"}, kExitUsage, "--phone: Номер телефона не задан"},
      {{"--device", QString::fromStdString((home.Root() / "no-such-tty").string()), "--json"}, kExitCannotOpen,
       "Не удалось открыть порт"},
      {Device(gone) << "--json", kExitCannotOpen, "Связь с портом потеряна: устройство отключено?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    CliProcess cli(home.Root(), c.args);
    ASSERT_TRUE(cli.Finish(kDeadlineMs));
    EXPECT_EQ(cli.ExitCode(), c.exit) << cli.Err();
    const std::vector<QJsonObject> records = JsonLines(cli.Out());
    ASSERT_FALSE(records.empty()) << cli.Out();
    int errors = 0;
    for (const QJsonObject& r : records) errors += r.contains(QStringLiteral("error")) ? 1 : 0;
    EXPECT_EQ(errors, 1);
    const QJsonObject& last = records.back();
    EXPECT_EQ(last.size(), 2);
    EXPECT_EQ(last[QStringLiteral("exit")].toInt(), c.exit);
    EXPECT_EQ(last[QStringLiteral("error")].toString().toStdString().rfind(c.error, 0), 0u)
        << last[QStringLiteral("error")].toString().toStdString();
  }
}

TEST_F(CliMeterSimTest, SigtermEndsAfterTheExchangeUnderWayWithTheWrittenFileWhole) {
  MeterSimProcess meter;
  CliProcess cli(home.Root(), Device(meter) << "--params" << "--daily" << "2011-02");
  // Wait until the parameter report is written and the daily job reads.
  for (int i = 0; i < 600 && cli.Err().empty(); ++i) {
    const auto reports = ReportsByEnding(Arc());
    if (reports.count("_par.txt") && reports.at("_par.txt").size() > 2000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto before = std::chrono::steady_clock::now();
  cli.Signal(SIGTERM);
  ASSERT_TRUE(cli.Finish(10000));
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(cli.ExitCode(), 143) << cli.Err();
  EXPECT_LT(took, std::chrono::milliseconds(3500));  // at most the exchange under way
  const auto reports = ReportsByEnding(Arc());
  const std::string par = reports.at("_par.txt");
  // The whole parameter report, its last line ended.
  EXPECT_GT(par.size(), 2000u);
  EXPECT_EQ(par.substr(par.size() - 2), "\r\n");
  EXPECT_TRUE(reports.at("_sut.txt").empty());  // the daily report is written after its reads
}

}  // namespace
}  // namespace talvik::cli
