// talvarc-cli and the store of readings, the real program against the
// simulated meter: history prints what the hourly job's report printed; a
// store that cannot be written costs no report; a password in --db is
// refused; two pollers write one PostgreSQL database at once.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_options.h"
#include "cli_process.h"
#include "metersim_process.h"
#include "need_postgres.h"
#include "reading_store.h"
#include "store_queries.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using talvik::testing::MeterSimProcess;
using talvik::testing::PgCluster;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 120000;

using testing::ReadFile;

fs::path FileEndingIn(const fs::path& dir, const std::string& ending) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().ends_with(ending)) return entry.path();
  return {};
}

// CSV rows by their first field: the hour ("00", or "2011-03-02 00" cut to its hour).
std::map<std::string, std::vector<std::string>> CsvRowsByHour(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (true) {
      const std::size_t end = line.find(';', pos);
      fields.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    std::string key = fields[0];
    if (key.size() == 13 && key[10] == ' ') key = key.substr(11);
    if (key.size() == 2 && std::isdigit(static_cast<unsigned char>(key[0]))) {
      fields.erase(fields.begin());
      rows[key] = fields;
    }
  }
  return rows;
}

QStringList Device(const MeterSimProcess& sim) {
  return {QStringLiteral("--device"), QString::fromStdString(sim.DevicePath())};
}

class CliStoreTest : public ::testing::Test {
 protected:
  TalvikHome home;
};

TEST_F(CliStoreTest, HistoryPrintsWhatTheHourlyReportPrinted) {
  MeterSimProcess meter;
  CliProcess run(home.Root(), Device(meter) << "--hourly" << "2011-03-02" << "--csv" << "--quiet");
  ASSERT_TRUE(run.Finish(kDeadlineMs));
  ASSERT_EQ(run.ExitCode(), kExitAllRead) << run.Err();
  EXPECT_TRUE(fs::exists(home.Root() / "talvik.sqlite"));

  CliProcess csv(home.Root(), {"history", "--serial", "40123", "--hourly", "2011-03-02", "--csv"});
  ASSERT_TRUE(csv.Finish(kDeadlineMs));
  EXPECT_EQ(csv.ExitCode(), kExitAllRead) << csv.Err();
  EXPECT_EQ(csv.Out().rfind("\xEF\xBB\xBF", 0), 0u);  // the CSV copies' byte-order mark
  const auto stored = CsvRowsByHour(csv.Out());
  const auto printed = CsvRowsByHour(ReadFile(FileEndingIn(home.Root() / "arc", "_chas.csv")));
  ASSERT_EQ(printed.size(), 24u);
  EXPECT_EQ(stored, printed);

  // Two days: the one never read is 24 gaps, and the exit code says the period is incomplete.
  CliProcess json(home.Root(), {"history", "--serial", "40123", "--hourly", "2011-03-01..2011-03-02", "--json"});
  ASSERT_TRUE(json.Finish(kDeadlineMs));
  EXPECT_EQ(json.ExitCode(), kExitSomeFailed);
  std::istringstream lines(json.Out());
  int storedCount = 0, gaps = 0;
  for (std::string line; std::getline(lines, line);) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    (o.value(QStringLiteral("stored")).toBool() ? storedCount : gaps) += 1;
  }
  EXPECT_EQ(storedCount, 24);
  EXPECT_EQ(gaps, 24);

  CliProcess text(home.Root(), {"history", "--serial", "40123", "--hourly", "2011-03-01"});
  ASSERT_TRUE(text.Finish(kDeadlineMs));
  EXPECT_NE(text.Out().find("2011-03-01 05\tнет в базе"), std::string::npos) << text.Out();

  CliProcess bad(home.Root(), {"history", "--serial", "40123", "--hourly", "2011-13-01"});
  ASSERT_TRUE(bad.Finish(kDeadlineMs));
  EXPECT_EQ(bad.ExitCode(), kExitUsage);

  // A serial the store does not hold (a typo): one line, not a period of gaps.
  CliProcess typo(home.Root(), {"history", "--serial", "999", "--daily", "2011-03"});
  ASSERT_TRUE(typo.Finish(kDeadlineMs));
  EXPECT_EQ(typo.ExitCode(), kExitSomeFailed);
  EXPECT_EQ(typo.Out(), "");
  EXPECT_EQ(typo.Err(), "talvarc-cli history: прибора 999 нет в базе показаний\n");
  CliProcess typoJson(home.Root(), {"history", "--serial", "999", "--daily", "2011-03", "--json"});
  ASSERT_TRUE(typoJson.Finish(kDeadlineMs));
  EXPECT_EQ(typoJson.Out(), "{\"error\":\"прибора 999 нет в базе показаний\",\"exit\":1}\n");
  CliProcess badJson(home.Root(), {"history", "--serial", "40123", "--hourly", "2011-13-01", "--json"});
  ASSERT_TRUE(badJson.Finish(kDeadlineMs));
  EXPECT_EQ(badJson.ExitCode(), kExitUsage);
  EXPECT_EQ(badJson.Out().rfind("{\"error\":\"--hourly: период «2011-13-01» не понят", 0), 0u) << badJson.Out();
  EXPECT_NE(badJson.Out().find("\"exit\":2}"), std::string::npos);

  // The longest period one can write, by month: every slot streamed, the one stored among them.
  CliProcess years(home.Root(), {"history", "--serial", "40123", "--monthly", "0001..9999", "--json"});
  ASSERT_TRUE(years.Finish(kDeadlineMs));
  EXPECT_EQ(years.ExitCode(), kExitSomeFailed);
  EXPECT_EQ(static_cast<int>(std::count(years.Out().begin(), years.Out().end(), '\n')), 9999 * 12);
}

TEST_F(CliStoreTest, AStoreThatCannotBeWrittenCostsNoReportAndTheNextRunStores) {
  std::ofstream(home.Root() / "plain").put('x');  // a file where the store's folder should be
  const QString url = QStringLiteral("sqlite:") + QString::fromStdString((home.Root() / "plain" / "t.sqlite").string());
  MeterSimProcess meter;
  CliProcess run(home.Root(), Device(meter) << "--monthly" << "2011-02" << "--db" << url);
  ASSERT_TRUE(run.Finish(kDeadlineMs));
  EXPECT_EQ(run.ExitCode(), kExitNotStored) << run.Err();  // the jobs ran, the store lacks them
  EXPECT_NE(run.Err().find("Месячный архив; в базу не записано: "), std::string::npos) << run.Err();
  EXPECT_NE(run.Err().find("Идентификация; в базу не записано: "), std::string::npos) << run.Err();
  const fs::path report = FileEndingIn(home.Root() / "arc", "_mes.txt");
  ASSERT_FALSE(report.empty());
  EXPECT_GT(fs::file_size(report), 500u);

  fs::remove(home.Root() / "plain");
  fs::create_directory(home.Root() / "plain");
  CliProcess again(home.Root(), Device(meter) << "--monthly" << "2011-02" << "--db" << url << "--quiet");
  ASSERT_TRUE(again.Finish(kDeadlineMs));
  EXPECT_EQ(again.ExitCode(), kExitAllRead);
  EXPECT_EQ(again.Err(), "");
  CliProcess history(home.Root(), {"history", "--serial", "40123", "--monthly", "2011", "--db", url});
  ASSERT_TRUE(history.Finish(kDeadlineMs));
  EXPECT_NE(history.Out().find("Записей: 1 из 12"), std::string::npos) << history.Out();
}

TEST_F(CliStoreTest, APasswordInTheUrlOnTheCommandLineIsRefusedAndNotRepeated) {
  CliProcess run(home.Root(), {"--port", "1", "--current", "--db", "postgresql://poller:s3cret@127.0.0.1:1/talvik"});
  ASSERT_TRUE(run.Finish(kDeadlineMs));
  EXPECT_EQ(run.ExitCode(), kExitUsage);
  EXPECT_NE(run.Err().find("пароль в адресе базы не принимается"), std::string::npos) << run.Err();
  EXPECT_NE(run.Err().find("PGPASSWORD"), std::string::npos);
  EXPECT_EQ(run.Err().find("s3cret"), std::string::npos);
  // With --json, the one error object a script reads, without the password either.
  CliProcess json(home.Root(),
                  {"--port", "1", "--current", "--json", "--db", "postgresql://poller:s3cret@127.0.0.1:1/talvik"});
  ASSERT_TRUE(json.Finish(kDeadlineMs));
  EXPECT_EQ(json.ExitCode(), kExitUsage);
  EXPECT_EQ(json.Out().rfind("{\"error\":\"", 0), 0u) << json.Out();
  EXPECT_NE(json.Out().find("\"exit\":2}"), std::string::npos) << json.Out();
  EXPECT_EQ(json.Out().find("s3cret"), std::string::npos);
}

// Two nodes over their addresses; each meter answers serial `serials[i]`.
struct TcpNodes {
  TcpNodes(const fs::path& root, const std::vector<std::string>& serials) {
    std::ofstream ini(root / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=" << serials.size() << "\r\n";
    for (std::size_t i = 0; i < serials.size(); ++i) {
      meters.push_back(std::make_unique<MeterSimProcess>(
          std::vector<std::string>{"--tcp-listen", "0", "--set", "param 0 " + serials[i]}));
      ini << "ip_" << i + 1 << "=" << meters.back()->TcpAddress() << "\r\nname_u" << i + 1 << "=node" << i + 1 << "\r\n";
    }
  }
  std::vector<std::unique_ptr<MeterSimProcess>> meters;
};

// Two nodes whose meters both answer serial 0 (as after a reset): two
// meters in the store, each with its own 24 hours, and the clash named.
TEST_F(CliStoreTest, TwoNodesWhoseMetersAnswerSerialZeroAreTwoMeters) {
  TcpNodes nodes(home.Root(), {"0", "0"});
  CliProcess run(home.Root(), {"--all-nodes", "--parallel", "2", "--hourly", "2011-03-02", "--quiet"});
  ASSERT_TRUE(run.Finish(kDeadlineMs));
  ASSERT_EQ(run.ExitCode(), kExitAllRead) << run.Err() << run.Out();
  StoreLocation where;
  where.file = home.Root() / "talvik.sqlite";
  ReadingStore store(where);
  const auto meters = MetersOfSerial(store, "0");
  ASSERT_EQ(meters.rows.size(), 2u) << meters.error.toStdString();
  for (const StoredMeter& m : meters.rows)
    EXPECT_EQ(StoredRecords(store, m, ArchiveKind::Hourly, {2011, 3, 2, 0}, {2011, 3, 2, 23}).rows.size(), 24u) << m.node;
  const auto clashes = SerialClashes(store);
  ASSERT_EQ(clashes.rows.size(), 1u);
  EXPECT_EQ(clashes.rows[0].nodes, (std::vector<std::string>{"node1", "node2"}));
}

// A PostgreSQL that takes every statement and refuses at the commit (a
// deferred constraint trigger): the reports are written, nothing is stored,
// and the run ends with 6, «в базу не записано», in --json's error object
// too; with --all-nodes each node's line says so.
TEST_F(CliStoreTest, AStoreThatRefusesAtTheCommitEndsWithSix) {
  PgCluster& pg = PgCluster::Shared();
  if (!pg.Available()) GTEST_SKIP() << "PostgreSQL cluster not started: " << pg.Why();
  const StoreLocation where = pg.NewDatabase();
  ReadingStore store(where);
  ASSERT_TRUE(store.Open().isEmpty());
  {
    QSqlQuery q(store.Database());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                      "$$ BEGIN RAISE EXCEPTION 'no more jobs'; END $$")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON jobs "
                                      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse()")));
  }
  const QString url = where.Describe();
  MeterSimProcess meter;
  CliProcess run(home.Root(), Device(meter) << "--monthly" << "2011-02" << "--json" << "--db" << url);
  ASSERT_TRUE(run.Finish(kDeadlineMs));
  EXPECT_EQ(run.ExitCode(), kExitNotStored) << run.Err();
  EXPECT_FALSE(FileEndingIn(home.Root() / "arc", "_mes.txt").empty());
  const std::string out = run.Out();
  const std::size_t last = out.rfind("{\"error\":\"в базу не записано: ");
  ASSERT_NE(last, std::string::npos) << out;
  EXPECT_NE(out.find("\"exit\":6}", last), std::string::npos) << out;
  QSqlQuery q(store.Database());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM jobs")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);

  TcpNodes nodes(home.Root(), {"501", "502"});
  CliProcess fleet(home.Root(), {"--all-nodes", "--parallel", "2", "--monthly", "2011-02", "--quiet", "--db", url});
  // What the run said before its deadline, should it ever hang there.
  ASSERT_TRUE(fleet.Finish(kDeadlineMs)) << fleet.Err() << fleet.Out();
  EXPECT_EQ(fleet.ExitCode(), kExitNotStored) << fleet.Err();
  std::istringstream table(fleet.Out());
  int notStored = 0;
  for (std::string line; std::getline(table, line);)
    if (line.ends_with("  считан, в базу не записано")) ++notStored;
  EXPECT_EQ(notStored, 2) << fleet.Out();
}

TEST_F(CliStoreTest, TwoPollersWriteOnePostgresDatabaseAtOnce) {
  PgCluster& pg = PgCluster::Shared();
  TALVIK_NEED_POSTGRES(pg);
  const StoreLocation where = pg.NewDatabase();
  const QString url = where.Describe();
  MeterSimProcess first;
  MeterSimProcess second({"--set", "param 0 50777"});
  CliProcess a(home.Root(), Device(first) << "--hourly" << "2011-03-02" << "--quiet" << "--db" << url);
  CliProcess b(home.Root(), Device(second) << "--hourly" << "2011-03-02" << "--quiet" << "--db" << url);
  ASSERT_TRUE(a.Finish(kDeadlineMs));
  ASSERT_TRUE(b.Finish(kDeadlineMs));
  EXPECT_EQ(a.ExitCode(), kExitAllRead) << a.Err();
  EXPECT_EQ(b.ExitCode(), kExitAllRead) << b.Err();
  EXPECT_EQ(a.Err() + b.Err(), "");
  ReadingStore store(where);
  ASSERT_TRUE(store.Open().isEmpty());
  QSqlQuery q(store.Database());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT m.serial, COUNT(*) FROM archive_records r JOIN meters m ON "
                                    "m.id = r.meter_id WHERE r.kind = 'hourly' GROUP BY m.serial ORDER BY m.serial")));
  std::map<std::string, int> perMeter;
  while (q.next()) perMeter[q.value(0).toString().toStdString()] = q.value(1).toInt();
  EXPECT_EQ(perMeter, (std::map<std::string, int>{{"40123", 24}, {"50777", 24}}));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM jobs")));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 4);  // an identification and an hourly job each
}

}  // namespace
}  // namespace talvik::cli
