// talvarc-cli --all-nodes over several simulated modems at once, each with
// its own simulated meter behind it: every node read once and the one that
// never connects tried once more, the reports the same bytes as a single
// node's run, the store complete and the month's summary as the simulated
// integrators give it, base names kept apart, three shards that together read
// every node once, and SIGTERM ending every line's call.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "cli_options.h"
#include "cli_process.h"
#include "cp1251.h"
#include "metersim_process.h"
#include "node_directory.h"
#include "shard.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

// An upper limit for a whole run over many nodes, which a hung process would otherwise exceed
// without end.
constexpr int kDeadlineMs = 240000;
constexpr char kMonthlyTitle[] = "Протокол среднемесячных значений за месяц:";

// Two digits for the node keep every number 12 characters long up to node 99; Modem::Dials cuts
// exactly that many.
std::string Phone(int node) {
  char text[32];
  std::snprintf(text, sizeof text, "+791100000%02d", node);
  return text;
}
std::string NodeName(int node) { return "Узел учета " + std::to_string(node); }

using testing::ReadFile;

// The search moves on by one character, so overlapping matches count as well: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A line that is not JSON fails the test but still adds an empty object, so the number of records
// stays the number of lines.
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

// The file a node's job ("daily", "monthly") wrote, or empty.
std::string FileOfJob(const QJsonObject& node, const QString& job) {
  for (const QJsonValue& j : node[QStringLiteral("jobs")].toArray())
    if (j[QStringLiteral("job")].toString() == job) return j[QStringLiteral("files")].toArray()[0].toString().toStdString();
  return {};
}

// A summary CSV's lines after its byte-order mark, each split at ';' (no field here is quoted).
std::vector<std::vector<std::string>> CsvRows(std::string csv) {
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  csv.erase(0, 3);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::vector<std::string> fields;
    const std::string line = csv.substr(at, end - at);
    for (std::size_t from = 0;;) {
      const std::size_t semi = line.find(';', from);
      fields.push_back(line.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// One simulated GSM modem with its meter, whose serial number tells the modems apart.
struct Modem {
  Modem(const fs::path& transcript, int serial, std::vector<std::string> extra = {}) : transcript(transcript) {
    std::vector<std::string> args{"--modem", "--guard-ms", "200", "--connect-delay-ms", "100", "--transcript",
                                  transcript.string(), "--set", "param 0 " + std::to_string(serial)};
    // The extra arguments follow the common ones, so a test can add settings such as a clock or a
    // number without carrier.
    args.insert(args.end(), extra.begin(), extra.end());
    sim = std::make_unique<MeterSimProcess>(args);
  }
  // Reads the transcript afresh at each call, so it can be polled while the simulator runs. The
  // prefix must stand at the start of the line: "> " finds the meter requests but not the "AT> "
  // lines.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::ifstream in(transcript);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  // The numbers dialled, in order.
  std::vector<std::string> Dials() const {
    std::vector<std::string> out;
    // "AT> ATD" takes 7 characters and the number the next 12.
    for (const std::string& line : Lines("AT> ATD")) out.push_back(line.substr(7, 12));
    return out;
  }
  fs::path transcript;
  std::unique_ptr<MeterSimProcess> sim;
};

// Gives each test its own home folder holding the directory file, the transcripts, the reports and
// the store. A test writes the directory first, then starts the modems, then the program, which
// needs the device paths of the running simulators.
class CliFleetTest : public ::testing::Test {
 protected:
  // Nodes 1..count with phones, then `withoutPhone` more that have none.
  void WriteDirectory(int count, int withoutPhone = 0) {
    // Binary mode writes the CR LF pairs as they stand, and the names go in as code page 1251.
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=" << count + withoutPhone << "\r\n";
    for (int n = 1; n <= count; ++n)
      ini << "tel_" << n << "=ATD" << Phone(n) << "\r\nname_u" << n << "=" << Cp1251(NodeName(n)) << "\r\n";
    for (int n = count + 1; n <= count + withoutPhone; ++n) ini << "name_u" << n << "=" << Cp1251(NodeName(n)) << "\r\n";
  }
  std::vector<std::unique_ptr<Modem>> StartModems(int count, int firstSerial,
                                                  const std::vector<std::string>& extra = {}) {
    // Each transcript is named after its serial number, "modem701.log" for 701. The first test
    // gets the serial back from that name, so the two must change together.
    std::vector<std::unique_ptr<Modem>> modems;
    for (int i = 0; i < count; ++i)
      modems.push_back(std::make_unique<Modem>(home.Root() / ("modem" + std::to_string(firstSerial + i) + ".log"),
                                               firstSerial + i, extra));
    return modems;
  }
  static QStringList Devices(const std::vector<std::unique_ptr<Modem>>& modems) {
    QStringList args;
    for (const auto& m : modems) args << QStringLiteral("--device") << QString::fromStdString(m->sim->DevicePath());
    return args;
  }
  // Waits for a fresh minute when this one is nearly over, so that nodes
  // read together share the identification's minute.
  static void AvoidTheEndOfAMinute() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // At second 50 it sleeps 11 s and wakes in second 1 of the next minute; before second 45 it
    // does not wait.
    if (local.tm_sec >= 45) std::this_thread::sleep_for(std::chrono::seconds(61 - local.tm_sec));
  }
  fs::path Arc() const { return home.Root() / "arc"; }

  // Outlives the modems and processes of a test, which are locals of the test body and end before
  // the folder does.
  TalvikHome home;
};

TEST_F(CliFleetTest, TwelveNodesOverThreeModemsEachReadOnceTheSilentOneTwice) {
  constexpr int kNodes = 12, kSilent = 5, kNoPhone = 13;
  WriteDirectory(kNodes, 1);
  auto modems = StartModems(3, 701, {"--no-carrier-number", Phone(kSilent)});
  CliProcess cli(home.Root(), Devices(modems) << "--all-nodes" << "--monthly" << "2011-02" << "--json");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();

  // Every number dialled once over the three modems, the silent one twice; every call hung up.
  std::map<std::string, int> dials;
  for (const auto& m : modems) {
    for (const std::string& d : m->Dials()) ++dials[d];
    const std::size_t connected = m->Lines("AT< CONNECT").size();
    EXPECT_EQ(m->Lines("AT> ATH").size(), connected) << m->transcript;
    EXPECT_FALSE(m->Dials().empty()) << "a modem left idle: " << m->transcript;
  }
  ASSERT_EQ(dials.size(), std::size_t{kNodes}) << cli.Err();
  for (int n = 1; n <= kNodes; ++n) EXPECT_EQ(dials[Phone(n)], n == kSilent ? 2 : 1) << n;

  // One object per node as it ends (the silent node twice, the one without a phone
  // as it is passed over), then the summary and the attention list.
  const std::vector<QJsonObject> records = JsonLines(cli.Out());
  ASSERT_EQ(records.size(), std::size_t{kNodes + 2 + 2}) << cli.Out();
  std::map<int, std::vector<QJsonObject>> byNode;
  for (std::size_t i = 0; i < kNodes + 2; ++i) {
    ASSERT_EQ(records[i][QStringLiteral("job")].toString(), QStringLiteral("node"));
    byNode[records[i][QStringLiteral("node")].toInt()].push_back(records[i]);
  }
  ASSERT_EQ(byNode[kSilent].size(), 2u);
  EXPECT_TRUE(byNode[kSilent][0][QStringLiteral("retry")].toBool());
  EXPECT_EQ(byNode[kSilent][1][QStringLiteral("attempt")].toInt(), 2);
  EXPECT_EQ(byNode[kSilent][1][QStringLiteral("exitCode")].toInt(), kExitCallFailed);
  ASSERT_EQ(byNode[kNoPhone].size(), 1u);
  EXPECT_EQ(byNode[kNoPhone][0][QStringLiteral("message")].toString(), QStringLiteral("пропущен: нет ни телефона, ни адреса"));
  EXPECT_EQ(records[kNodes + 2][QStringLiteral("job")].toString(), QStringLiteral("summary"));
  EXPECT_EQ(records[kNodes + 2][QStringLiteral("nodes")].toArray().size(), kNodes + 1);
  const QJsonObject attention = records[kNodes + 3];
  EXPECT_EQ(attention[QStringLiteral("job")].toString(), QStringLiteral("attention"));
  std::set<int> unanswered;
  for (const QJsonValue& item : attention[QStringLiteral("items")].toArray())
    if (item[QStringLiteral("kind")].toString() == QStringLiteral("no-answer")) unanswered.insert(item[QStringLiteral("node")].toInt());
  EXPECT_EQ(unanswered, (std::set<int>{kSilent, kNoPhone})) << cli.Out();

  // Each node its own monthly file, written by the meter of the modem whose
  // line read it, the same bytes as a run for that node alone.
  std::map<std::string, std::string> serialOfDevice;
  for (const auto& m : modems)
    serialOfDevice[m->sim->DevicePath()] = m->transcript.stem().string().substr(5);  // "modem701" -> "701"
  std::set<std::string> files;
  std::map<std::string, std::string> oneFilePerSerial;  // serial -> a monthly file of the run
  for (int n = 1; n <= kNodes; ++n) {
    if (n == kSilent) continue;
    SCOPED_TRACE(n);
    ASSERT_EQ(byNode[n].size(), 1u);
    const QJsonObject& node = byNode[n][0];
    EXPECT_EQ(node[QStringLiteral("exitCode")].toInt(), kExitAllRead);
    EXPECT_EQ(node[QStringLiteral("name")].toString().toStdString(), NodeName(n));
    const std::string serial = serialOfDevice.at(node[QStringLiteral("line")].toString().toStdString());
    EXPECT_EQ(node[QStringLiteral("serial")].toString().toStdString(), serial);
    const QJsonArray jobs = node[QStringLiteral("jobs")].toArray();
    ASSERT_EQ(jobs.size(), 2);  // the identification and the monthly report
    const std::string file = jobs[1][QStringLiteral("files")].toArray()[0].toString().toStdString();
    EXPECT_EQ(file.rfind(serial + "D", 0), 0u) << file;
    EXPECT_TRUE(files.insert(file).second) << "two nodes in one file: " << file;
    const std::string bytes = ReadFile(Arc() / file);
    EXPECT_EQ(Count(bytes, Cp1251(kMonthlyTitle)), 1u) << file;
    if (!oneFilePerSerial.count(serial)) oneFilePerSerial[serial] = file;
    EXPECT_TRUE(bytes == ReadFile(Arc() / oneFilePerSerial[serial])) << file;
  }
  ASSERT_EQ(oneFilePerSerial.size(), 3u);

  // The store, written by the three lines at once, holds each node's meter's
  // month (a modem's meter answers every node dialled over it with its one
  // serial; the nodes' meters stay apart all the same).
  EXPECT_EQ(cli.Err().find("в базу не записано"), std::string::npos) << cli.Err();
  for (int n = 1; n <= kNodes; ++n) {
    if (n == kSilent || byNode[n].empty() || byNode[n].back()[QStringLiteral("serial")].toString().isEmpty()) continue;
    const QString serial = byNode[n].back()[QStringLiteral("serial")].toString();
    CliProcess history(home.Root(), {"history", "--serial", serial, "--node", QString::fromStdString(NodeName(n)),
                                     "--monthly", "2011", "--json"});
    ASSERT_TRUE(history.Finish(60000));
    bool february = false;
    for (const QJsonObject& slot : JsonLines(history.Out()))
      if (slot[QStringLiteral("stamp")].toString() == QStringLiteral("2011-02"))
        february = slot[QStringLiteral("stored")].toBool() && slot[QStringLiteral("failed_values")].toInt() == 0;
    EXPECT_TRUE(february) << serial.toStdString() << history.Out() << history.Err();
  }

  // A single node's run on each modem: the same bytes, and a base name without a node number.
  std::vector<std::unique_ptr<CliProcess>> alone;
  for (std::size_t i = 0; i < modems.size(); ++i) {
    const fs::path out = home.Root() / ("alone" + std::to_string(i));
    fs::create_directory(out);
    alone.push_back(std::make_unique<CliProcess>(
        home.Root(), QStringList{"--device", QString::fromStdString(modems[i]->sim->DevicePath()), "--node", "1",
                                 "--monthly", "2011-02", "--out", QString::fromStdString(out.string()), "--quiet"}));
  }
  for (std::size_t i = 0; i < modems.size(); ++i) {
    ASSERT_TRUE(alone[i]->Finish(60000));
    ASSERT_EQ(alone[i]->ExitCode(), kExitAllRead) << alone[i]->Err();
    const fs::path out = home.Root() / ("alone" + std::to_string(i));
    const std::string serial = serialOfDevice.at(modems[i]->sim->DevicePath());
    int found = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with("_mes.txt")) continue;
      ++found;
      EXPECT_EQ(name.find("_u"), std::string::npos) << name;
      EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(Arc() / oneFilePerSerial.at(serial))) << name;
    }
    EXPECT_EQ(found, 1);
  }
}

TEST_F(CliFleetTest, ModemsAndTcpListenersAtOnceEachNodeOverItsOwnWay) {
  // Nodes 1..8 are dialled over three modems; nodes 9..12 are serial-device
  // servers on 127.0.0.1, the last of which refuses every connection.
  constexpr int kDialled = 8;
  auto modems = StartModems(3, 301);
  std::vector<std::unique_ptr<MeterSimProcess>> servers;
  for (int i = 0; i < 3; ++i)
    servers.push_back(std::make_unique<MeterSimProcess>(std::vector<std::string>{
        "--tcp-listen", "0", "--set", "param 0 " + std::to_string(401 + i)}));
  auto refusing = std::make_unique<MeterSimProcess>(std::vector<std::string>{"--tcp-listen", "0"});
  const std::string refused = refusing->TcpAddress();
  refusing->Stop();  // its port now refuses
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=12\r\n";
    for (int n = 1; n <= kDialled; ++n)
      ini << "tel_" << n << "=ATD" << Phone(n) << "\r\nname_u" << n << "=" << Cp1251(NodeName(n)) << "\r\n";
    for (int i = 0; i < 4; ++i)
      ini << "ip_" << 9 + i << "=" << (i < 3 ? servers[static_cast<std::size_t>(i)]->TcpAddress() : refused)
          << "\r\nname_u" << 9 + i << "=" << Cp1251(NodeName(9 + i)) << "\r\n";
  }
  // Three serial lines and two connection slots.
  CliProcess cli(home.Root(), Devices(modems) << "--all-nodes" << "--parallel" << "5" << "--daily" << "2011-02"
                                              << "--monthly" << "2011-02" << "--json");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitSomeFailed) << cli.Err();

  std::map<std::string, int> dials;
  for (const auto& m : modems)
    for (const std::string& d : m->Dials()) ++dials[d];
  ASSERT_EQ(dials.size(), std::size_t{kDialled});
  for (const auto& [number, times] : dials) EXPECT_EQ(times, 1) << number;

  std::map<int, std::vector<QJsonObject>> byNode;
  for (const QJsonObject& r : JsonLines(cli.Out()))
    if (r[QStringLiteral("job")].toString() == QStringLiteral("node")) byNode[r[QStringLiteral("node")].toInt()].push_back(r);
  ASSERT_EQ(byNode.size(), 12u) << cli.Out();
  for (int n = 1; n <= 11; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(byNode[n].size(), 1u);
    EXPECT_EQ(byNode[n][0][QStringLiteral("exitCode")].toInt(), kExitAllRead);
    QStringList jobs;
    for (const QJsonValue& j : byNode[n][0][QStringLiteral("jobs")].toArray()) {
      jobs << j[QStringLiteral("job")].toString();
      EXPECT_EQ(j[QStringLiteral("failures")].toInt(), 0) << jobs.back().toStdString();
    }
    EXPECT_EQ(jobs, (QStringList{"identification", "daily", "monthly"}));
  }
  for (int i = 0; i < 3; ++i) {
    const QJsonObject& node = byNode[9 + i][0];
    EXPECT_EQ(node[QStringLiteral("line")].toString().toStdString(), servers[static_cast<std::size_t>(i)]->TcpAddress());
    EXPECT_EQ(node[QStringLiteral("serial")].toString().toStdString(), std::to_string(401 + i));
  }
  // The store files every job under the line it came over: a dialled node
  // under its phone, a node over its address under that address, each with its name.
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fleet-lines"));
    db.setDatabaseName(QString::fromStdString((home.Root() / "talvik.sqlite").string()));
    ASSERT_TRUE(db.open());
    std::map<std::string, std::set<std::string>> linesOfSerial, nodesOfSerial;
    {
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QStringLiteral("SELECT m.serial, j.line, j.node_name FROM jobs j JOIN meters m ON m.id = j.meter_id")));
      while (q.next()) {
        linesOfSerial[q.value(0).toString().toStdString()].insert(q.value(1).toString().toStdString());
        nodesOfSerial[q.value(0).toString().toStdString()].insert(q.value(2).toString().toStdString());
      }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fleet-lines"));
    for (int i = 0; i < 3; ++i) {
      const std::string serial = std::to_string(401 + i);
      EXPECT_EQ(linesOfSerial[serial], (std::set<std::string>{"TCP " + servers[static_cast<std::size_t>(i)]->TcpAddress()}));
      EXPECT_EQ(nodesOfSerial[serial], (std::set<std::string>{NodeName(9 + i)}));
    }
    std::set<std::string> dialledLines;
    for (const auto& [serial, lines] : linesOfSerial)
      if (serial.size() == 3 && serial[0] == '3') dialledLines.insert(lines.begin(), lines.end());
    std::set<std::string> phones;
    for (int n = 1; n <= kDialled; ++n) phones.insert("GSM ATD" + Phone(n));
    EXPECT_EQ(dialledLines, phones);
  }

  // The refusing address: tried in turn and once more at the end, a node's failure, not the run's.
  ASSERT_EQ(byNode[12].size(), 2u);
  EXPECT_TRUE(byNode[12][0][QStringLiteral("retry")].toBool());
  EXPECT_NE(byNode[12][1][QStringLiteral("message")].toString().indexOf(QStringLiteral("соединение отвергнуто")), -1);

  // The store complete: each node's meter that answered holds every day of
  // February, every value read. A modem's meter answers every node dialled
  // over it with its one serial; the nodes' meters stay apart all the same.
  const std::vector<std::string> serials{"301", "302", "303", "401", "402", "403"};
  for (int n = 1; n <= 11; ++n) {
    const QString serial = byNode[n][0][QStringLiteral("serial")].toString();
    SCOPED_TRACE(n);
    CliProcess history(home.Root(), {"history", "--serial", serial, "--node", QString::fromStdString(NodeName(n)),
                                     "--daily", "2011-02", "--json"});
    ASSERT_TRUE(history.Finish(60000));
    EXPECT_EQ(history.ExitCode(), kExitAllRead) << history.Err();
    const std::vector<QJsonObject> days = JsonLines(history.Out());
    ASSERT_EQ(days.size(), 28u) << history.Out();
    for (std::size_t d = 0; d < days.size(); ++d) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "2011-02-%02zu", d + 1);
      EXPECT_EQ(days[d][QStringLiteral("stamp")].toString().toStdString(), stamp);
      EXPECT_TRUE(days[d][QStringLiteral("stored")].toBool()) << stamp;
      EXPECT_EQ(days[d][QStringLiteral("failed_values")].toInt(), 0) << stamp;
    }
  }

  // The month's summary from that store. The simulator's integrators stand at
  // rate * n at the end of a day, n its days since 2000-01-01 plus one, so from
  // the end of 31 January to the end of 28 February they grow by rate * 28.
  // Maximum flows 50, 50, 20, 20: 3 decimals on every channel, raw / 100:
  //   Q1   900 * 28 / 100 = 252.000     Q2   150 * 28 / 100 = 42.000
  //   M1 30000 * 28 / 100 = 8400.000    M2 29000 * 28 / 100 = 8120.000
  //   M3  5000 * 28 / 100 = 1400.000    M4  2500 * 28 / 100 = 700.000
  // B1, B2 in 1/10000 h: 235000 * 28 / 10000 = 658.00 h; each day's Tc less B
  // is 239000 - 235000 = 4000 -> 0.40 h, 28 days 11.20 h of abnormal situation.
  // The refusing node's meter never answered: eleven meters, one a node.
  const std::vector<std::string> kMonth{"Гкал", "252.000", "42.000", "т", "8400.000", "8120.000", "1400.000",
                                        "700.000", "658.00", "658.00", "11.20", "11.20", "0"};
  CliProcess summary(home.Root(), {"summary", "2011-02", "--csv"});
  ASSERT_TRUE(summary.Finish(60000));
  EXPECT_EQ(summary.ExitCode(), kExitAllRead) << summary.Err();  // every meter complete
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(Arc() / "svodka_2011_02.csv"));
  ASSERT_EQ(rows.size(), 3u + 11u) << summary.Out();  // title, period, headings, a row per meter
  EXPECT_EQ(rows[1], std::vector<std::string>{"Период: с 01.02.2011 00:00 по 28.02.2011 24:00"});
  std::set<std::string> summed, dialledNames;
  for (int n = 1; n <= kDialled; ++n) dialledNames.insert(NodeName(n));
  for (std::size_t r = 3; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    ASSERT_EQ(row.size(), 17u);
    SCOPED_TRACE(row[1]);
    summed.insert(row[1]);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.begin() + 15), kMonth);
    EXPECT_FALSE(row[15].empty());  // the last read
    EXPECT_EQ(row[16], "");         // no note of incomplete data
    // Under its node: an address's own node, or one of the dialled ones.
    const int serial = std::stoi(row[1]);
    if (serial >= 401) {
      EXPECT_EQ(row[0], NodeName(9 + serial - 401));
    } else {
      EXPECT_TRUE(dialledNames.count(row[0])) << row[0];
    }
  }
  EXPECT_EQ(summed, std::set<std::string>(serials.begin(), serials.end()));
  // Totals eleven times one meter's: Q1 2772.000, Q2 462.000, M1 92400.000, M2 89320.000,
  // M3 15400.000, M4 7700.000, B1 and B2 7238.00, Тнс1 and Тнс2 123.20.
  const std::string totals =
      "| Итого (узлов: 11)    |           | Гкал |    2772.000 |     462.000 | т    |   92400.000 |   89320.000 |"
      "   15400.000 |    7700.000 |     7238.00 |     7238.00 |      123.20 |      123.20 |         |                     |";
  const std::string text = Utf8FromCp1251(ReadFile(Arc() / "svodka_2011_02.txt"));
  EXPECT_NE(text.find(totals + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nПриборов в итогах тепла, массы и наработки: 11 из 11\r\nПриборов в итогах Тнс: 11 из 11\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(summary.Out().find(totals), std::string::npos) << summary.Out();

  // A single node's run over a modem and over each address: the same daily and
  // monthly bytes as every fleet report of its meter. After the store's and the
  // summary's checks, which are of the fleet run alone.
  std::map<std::pair<std::string, QString>, std::set<std::string>> fleetReports;  // serial, job -> bytes
  for (int n = 1; n <= 11; ++n)
    for (const QString& job : {QStringLiteral("daily"), QStringLiteral("monthly")}) {
      const std::string file = FileOfJob(byNode[n][0], job);
      ASSERT_FALSE(file.empty()) << n;
      fleetReports[{byNode[n][0][QStringLiteral("serial")].toString().toStdString(), job}].insert(ReadFile(Arc() / file));
    }
  for (const auto& [key, bytes] : fleetReports) EXPECT_EQ(bytes.size(), 1u) << key.first << ' ' << key.second.toStdString();
  struct Alone {
    QStringList line;
    std::string serial;
  };
  std::vector<Alone> ways{{{"--device", QString::fromStdString(modems[0]->sim->DevicePath()), "--node", "1"}, "301"}};
  for (int i = 0; i < 3; ++i)
    ways.push_back({{"--tcp", QString::fromStdString(servers[static_cast<std::size_t>(i)]->TcpAddress())}, std::to_string(401 + i)});
  std::vector<std::unique_ptr<CliProcess>> alone;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    const fs::path out = home.Root() / ("alone" + std::to_string(i));
    fs::create_directory(out);
    alone.push_back(std::make_unique<CliProcess>(
        home.Root(), QStringList(ways[i].line) << "--daily" << "2011-02" << "--monthly" << "2011-02" << "--out"
                                               << QString::fromStdString(out.string()) << "--quiet"));
  }
  for (std::size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(ways[i].serial);
    ASSERT_TRUE(alone[i]->Finish(120000));
    ASSERT_EQ(alone[i]->ExitCode(), kExitAllRead) << alone[i]->Err();
    std::map<QString, int> found;
    for (const auto& entry : fs::directory_iterator(home.Root() / ("alone" + std::to_string(i)))) {
      const std::string name = entry.path().filename().string();
      const QString job = name.ends_with("_sut.txt") ? QStringLiteral("daily")
                          : name.ends_with("_mes.txt") ? QStringLiteral("monthly") : QString();
      if (job.isEmpty()) continue;
      ++found[job];
      EXPECT_EQ(name.rfind(ways[i].serial + "D", 0), 0u) << name;
      const std::set<std::string>& fleet = fleetReports[{ways[i].serial, job}];
      ASSERT_EQ(fleet.size(), 1u) << name;
      EXPECT_TRUE(ReadFile(entry.path()) == *fleet.begin()) << name;
    }
    EXPECT_EQ(found, (std::map<QString, int>{{QStringLiteral("daily"), 1}, {QStringLiteral("monthly"), 1}}));
  }
}

TEST_F(CliFleetTest, TwoNodesOfOneSerialNumberInOneMinuteWriteTwoFileSetsAndTheirClocksAreListed) {
  WriteDirectory(2);
  // Two meters after a reset: serial 0 both, and their clocks back in 2011.
  std::vector<std::unique_ptr<Modem>> same;
  // Clock digits run year, month, day, hour, minute: 1104081405 is 2011-04-08 14:05, the time
  // looked for below. Serial 0 on both meters makes their report names equal within one minute.
  same.push_back(std::make_unique<Modem>(home.Root() / "a.log", 0, std::vector<std::string>{"--set", "clock 1104081405"}));
  same.push_back(std::make_unique<Modem>(home.Root() / "b.log", 0, std::vector<std::string>{"--set", "clock 1104081405"}));
  // The names contain the minute of the identification, so the clash arises only when both nodes
  // are identified within the same minute.
  AvoidTheEndOfAMinute();
  CliProcess cli(home.Root(), Devices(same) << "--all-nodes" << "--monthly" << "2011-02" << "--quiet");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  // A clock that is far off goes to the attention list but leaves the exit code at 0.
  ASSERT_EQ(cli.ExitCode(), kExitAllRead) << cli.Err();
  std::vector<std::string> monthly;
  for (const auto& entry : fs::directory_iterator(Arc()))
    if (entry.path().filename().string().ends_with("_mes.txt")) monthly.push_back(entry.path().filename().string());
  // Puts the plain name first: after the common base "_mes" sorts before "_u1" and "_u2".
  std::sort(monthly.begin(), monthly.end());
  ASSERT_EQ(monthly.size(), 2u);
  // "0D<minute>_mes.txt" for the first node, "0D<minute>_u<node>_mes.txt" for the other.
  const std::string base = monthly[0].substr(0, monthly[0].size() - std::string("_mes.txt").size());
  // Either node may be identified first and keep the plain name, so both suffixes are accepted.
  EXPECT_TRUE(monthly[1] == base + "_u1_mes.txt" || monthly[1] == base + "_u2_mes.txt") << monthly[1];
  for (const std::string& f : monthly) EXPECT_EQ(Count(ReadFile(Arc() / f), Cp1251(kMonthlyTitle)), 1u) << f;
  // The clocks read after the jobs are in the attention list, one line each.
  EXPECT_EQ(Count(cli.Out(), "часы прибора расходятся с ПК на -"), 2u) << cli.Out();
  // The text stops before the seconds, which depend on when the clock was read.
  EXPECT_EQ(Count(cli.Out(), "(прибор 2011-04-08 14:05:"), 2u) << cli.Out();
  // The other base name has to hold for the whole set, so the three remaining files are looked for
  // under both stems.
  for (const char* ending : {"_par.txt", "_chas.txt", "_sut.txt"})
    for (const std::string& f : monthly) {
      const std::string stem = f.substr(0, f.size() - std::string("_mes.txt").size());
      EXPECT_TRUE(fs::exists(Arc() / (stem + ending))) << stem << ending;
    }
}

// Three processes with one modem each stand for the machines, all reading the same directory file
// at once.
TEST_F(CliFleetTest, ThreeShardsOnThreeMachinesReadEveryNodeExactlyOnce) {
  constexpr int kNodes = 12;
  WriteDirectory(kNodes);
  NodeDirectory dir;
  // The test loads the file the program reads, so the expected shards come from the names as they
  // look after decoding.
  LoadNodeDirectory(home.Root() / "gsm_csd.ini", dir);
  ASSERT_EQ(dir.count, kNodes);
  auto modems = StartModems(3, 801);
  std::vector<std::unique_ptr<CliProcess>> machines;
  for (int k = 1; k <= 3; ++k)
    machines.push_back(std::make_unique<CliProcess>(
        home.Root(), QStringList{"--device", QString::fromStdString(modems[static_cast<std::size_t>(k - 1)]->sim->DevicePath()),
                                 "--all-nodes", "--shard", QStringLiteral("%1/3").arg(k), "--quiet"}));
  std::map<std::string, int> dials;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    CliProcess& machine = *machines[static_cast<std::size_t>(k - 1)];
    ASSERT_TRUE(machine.Finish(kDeadlineMs));
    EXPECT_EQ(machine.ExitCode(), kExitAllRead) << machine.Err();
    std::set<std::string> mine;
    for (const std::string& d : modems[static_cast<std::size_t>(k - 1)]->Dials()) {
      ++dials[d];
      mine.insert(d);
    }
    std::set<std::string> expected;
    // The sets catch a node read by the wrong shard. A set hides repeats, so the counts in dials
    // are checked after the loop for nodes read twice or not at all.
    for (int n : ShardNodes(dir, ShardSpec{k, 3})) expected.insert(Phone(n));
    EXPECT_EQ(mine, expected);
  }
  ASSERT_EQ(dials.size(), std::size_t{kNodes});
  for (const auto& [number, times] : dials) EXPECT_EQ(times, 1) << number;
}

TEST_F(CliFleetTest, ALineThatWillNotOpenLeavesItsNodesToTheOthersAndEndsWithThree) {
  WriteDirectory(3);
  auto modems = StartModems(1, 601);
  // Nothing creates this path, so opening it must fail.
  const fs::path gone = home.Root() / "no-such-modem";
  // The missing device comes first, so the run has to get past its failure to reach the working
  // modem.
  CliProcess cli(home.Root(), QStringList{"--device", QString::fromStdString(gone.string())} << Devices(modems)
                                                                                            << "--all-nodes");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  // The line's failure decides the code: 3, even though all three nodes were read.
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen) << cli.Err();
  EXPECT_NE(cli.Err().find(gone.string()), std::string::npos) << cli.Err();  // the port-open message names it
  EXPECT_EQ(modems[0]->Dials().size(), 3u);
  // The two spaces before and the line end after the word match only a row that ends there, which
  // a node read at the second try does not.
  EXPECT_EQ(Count(cli.Out(), "  считан\n"), 3u) << cli.Out();
}

// A modem pulled in the middle of a node's jobs (its simulator ends after
// 12 frames: the identification's 8 and 4 of the monthly job): that line is
// done, the other reads the rest and the lost node once more; the run ends
// with 3 for the line, every node read.
TEST_F(CliFleetTest, AModemThatGoesAwayEndsOnlyItsLineAndItsNodeIsReadByTheOther) {
  WriteDirectory(4);
  std::vector<std::unique_ptr<Modem>> modems;
  modems.push_back(std::make_unique<Modem>(home.Root() / "pulled.log", 501, std::vector<std::string>{"--exit-after", "12"}));
  modems.push_back(std::make_unique<Modem>(home.Root() / "stays.log", 502));
  const std::string pulled = modems[0]->sim->DevicePath();
  CliProcess cli(home.Root(), Devices(modems) << "--all-nodes" << "--monthly" << "2011-02" << "--json");
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen) << cli.Err();
  EXPECT_NE(cli.Err().find("Связь с портом потеряна: устройство отключено? Порт: " + pulled + "."), std::string::npos)
      << cli.Err();
  std::map<int, std::vector<QJsonObject>> byNode;
  for (const QJsonObject& r : JsonLines(cli.Out()))
    if (r[QStringLiteral("job")].toString() == QStringLiteral("node")) byNode[r[QStringLiteral("node")].toInt()].push_back(r);
  ASSERT_EQ(byNode.size(), 4u) << cli.Out();
  int lost = 0;
  for (const auto& [node, records] : byNode) {
    SCOPED_TRACE(node);
    EXPECT_EQ(records.back()[QStringLiteral("exitCode")].toInt(), kExitAllRead);
    if (records.size() == 2) {
      ++lost;
      EXPECT_EQ(records[0][QStringLiteral("line")].toString().toStdString(), pulled);
      EXPECT_TRUE(records[0][QStringLiteral("retry")].toBool());
    }
  }
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(modems[0]->Dials().size(), 1u);
  EXPECT_EQ(modems[1]->Dials().size(), 4u);  // its three and the lost one
}

// The only serial line will not open: the node with an address is read over
// its connection, the one with a phone is told as not read, never left out.
TEST_F(CliFleetTest, ANodeNoLineIsLeftToCallIsToldAsNotRead) {
  MeterSimProcess server({"--tcp-listen", "0"});
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=2\r\ntel_1=ATD" << Phone(1) << "\r\nname_u1=" << Cp1251(NodeName(1))
        << "\r\nip_2=" << server.TcpAddress() << "\r\nname_u2=" << Cp1251(NodeName(2)) << "\r\n";
  }
  const fs::path gone = home.Root() / "no-such-modem";
  CliProcess cli(home.Root(), {"--device", QString::fromStdString(gone.string()), "--all-nodes", "--parallel", "2",
                               "--json"});
  ASSERT_TRUE(cli.Finish(kDeadlineMs));
  EXPECT_EQ(cli.ExitCode(), kExitCannotOpen) << cli.Err();
  std::map<int, QJsonObject> last;
  QJsonObject summary;
  for (const QJsonObject& r : JsonLines(cli.Out())) {
    if (r[QStringLiteral("job")].toString() == QStringLiteral("node")) last[r[QStringLiteral("node")].toInt()] = r;
    if (r[QStringLiteral("job")].toString() == QStringLiteral("summary")) summary = r;
  }
  ASSERT_EQ(last.size(), 2u) << cli.Out();
  EXPECT_EQ(last[2][QStringLiteral("exitCode")].toInt(), kExitAllRead);
  EXPECT_NE(last[1][QStringLiteral("exitCode")].toInt(), kExitAllRead);
  EXPECT_EQ(last[1][QStringLiteral("message")].toString(),
            QStringLiteral("не прочитан: не осталось линии, которая могла бы его прочесть"));
  EXPECT_EQ(summary[QStringLiteral("nodes")].toArray().size(), 2);
}

TEST_F(CliFleetTest, SigtermEndsEveryLinesExchangeAndHangsUpEachCall) {
  WriteDirectory(6);
  auto modems = StartModems(3, 901);
  CliProcess cli(home.Root(), Devices(modems) << "--all-nodes" << "--daily" << "2011-02");
  // All three lines are inside a daily archive.
  const auto end = Clock::now() + std::chrono::seconds(60);
  const auto busy = [&] {
    for (const auto& m : modems)
      if (m->Lines("> ").size() < 60) return false;
    return true;
  };
  while (!busy() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(busy());
  cli.Signal(SIGTERM);
  ASSERT_TRUE(cli.Finish(30000));
  EXPECT_EQ(cli.ExitCode(), 143) << cli.Err();
  // Every node is in the attention list: the three stopped inside their jobs, the three the stop left.
  const std::string& out = cli.Out();
  const std::string list = out.substr(std::min(out.size(), out.find("Требуют внимания:")));
  int stopped = 0, left = 0;
  for (int n = 1; n <= 6; ++n) {
    const std::size_t at = list.find("\n  Узел " + std::to_string(n) + " (");
    ASSERT_NE(at, std::string::npos) << n << "\n" << out;
    const std::string line = list.substr(at + 1, list.find('\n', at + 1) - at - 1);
    stopped += line.find(": остановлено сигналом после текущего обмена, с ") != std::string::npos ? 1 : 0;
    left += line.find(": не считан: работа остановлена до его очереди, с ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(stopped, 3) << list;
  EXPECT_EQ(left, 3) << list;
  for (const auto& m : modems) {
    SCOPED_TRACE(m->transcript);
    EXPECT_EQ(m->Dials().size(), 1u);  // no node taken after the stop
    EXPECT_EQ(m->Lines("AT> +++").size(), 1u);
    EXPECT_EQ(m->Lines("AT> ATH").size(), 1u);
    std::ifstream in(m->transcript);
    bool escaped = false;
    for (std::string line; std::getline(in, line);) {
      if (line == "AT> +++") escaped = true;
      if (escaped) {
        EXPECT_NE(line.rfind("> ", 0), 0u) << line;
      }
    }
  }
}

}  // namespace
}  // namespace talvik::cli
