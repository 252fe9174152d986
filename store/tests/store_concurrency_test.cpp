// Writers in separate processes into one store at the same time: every
// record of every job arrives once; a record two of them read twice is one
// record. On SQLite (the window and a timer's talvarc-cli on one desk) and
// on PostgreSQL (several polling hosts).
#include <QProcess>
#include <QSqlQuery>

#include "store_test_support.h"

namespace talvik::testing {
namespace {

class StoreConcurrencyTest : public ::testing::TestWithParam<Backend> {};

QString UrlOf(const StoreLocation& l) {
  return l.driver == StoreDriver::Sqlite ? QStringLiteral("sqlite:") + QString::fromStdString(l.file.string())
                                         : l.Describe();
}

TEST_P(StoreConcurrencyTest, ThreeWritersAtOnceLoseNoRecordAndDoubleNone) {
  TALVIK_REQUIRE_BACKEND(GetParam());
  const std::filesystem::path folder = ScratchFolder("talvik-store-writers");
  const StoreLocation where = FreshStore(GetParam(), folder);
  {
    // The schema first, as the first job of a fresh store would make it.
    ReadingStore s(where);
    ASSERT_TRUE(s.Open().isEmpty());
  }
  struct Writer {
    const char* serial;
    int first;
    int days;
  };
  const Writer writers[] = {{"1001", 1, 60}, {"1002", 1, 60}, {"1001", 31, 60}};  // the third overlaps the first
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const Writer& w : writers) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(STORE_WRITER_BINARY), {UrlOf(where), QString::fromLatin1(w.serial),
                                                    QString::number(w.first), QString::number(w.days)});
    ASSERT_TRUE(p->waitForStarted(10000));
    processes.push_back(std::move(p));
  }
  for (auto& p : processes) {
    if (!p->waitForFinished(240000)) p->kill();
    p->waitForFinished(5000);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  ReadingStore s(where);
  ASSERT_TRUE(s.Open().isEmpty());
  QSqlQuery q(s.Database());
  const auto count = [&](const QString& sql) {
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    return q.next() ? q.value(0).toInt() : -1;
  };
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jobs")), 180);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM meters")), 2);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM archive_records r JOIN meters m ON m.id = r.meter_id "
                                 "WHERE m.serial = '1001'")),
            90 * 24);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM archive_records r JOIN meters m ON m.id = r.meter_id "
                                 "WHERE m.serial = '1002'")),
            60 * 24);
  // A record holds the value of its own day and hour (day 46 of the year, 10:00).
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM archive_records r JOIN meters m ON m.id = r.meter_id "
                                 "WHERE m.serial = '1001' AND r.stamp = '2026-02-15 10:00' AND r.v0 = 4610")),
            1);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreConcurrencyTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
}  // namespace talvik::testing
