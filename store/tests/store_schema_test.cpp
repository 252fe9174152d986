// The schema's versions: a stored first-version file brought to the current
// one with its rows kept; a store of a newer program refused with nothing
// changed; the places a store URL may come from and what each refuses; a
// store that cannot be written says why.
#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>

#include <sys/mount.h>
#include <sys/stat.h>

#include "store_schema.h"
#include "store_test_support.h"
#include "tmpfs_mount.h"

namespace talvik::testing {
namespace {

JobReadings HourlyDay(const std::string& serial, int year, int month, int day, double t1) {
  JobReadings r;
  r.job = StoredJob::Hourly;
  r.serial = serial;
  r.serialOk = true;
  r.line = "COM2";
  r.started = r.ended = r.picked = PcDateTime{2026, 12, 21, 9, 0, 0};
  for (int h = 0; h < 24; ++h) {
    StoredRecord rec;
    rec.stamp = {year, month, day, h};
    rec.record.items[0] = h + 0.5;
    rec.record.items[9] = t1;
    rec.record.ok.fill(true);
    rec.record.wordOk = true;
    r.records.push_back(rec);
  }
  return r;
}

QByteArray FileHash(const std::filesystem::path& file) {
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Scratch {
  std::filesystem::path folder = ScratchFolder("talvik-store-schema");
  ~Scratch() {
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(folder, ec);
  }
};

TEST(StoreSchema, AStoredFirstVersionFileIsBroughtToTheCurrentOneWithItsRows) {
  Scratch s;
  const std::filesystem::path file = s.folder / "talvik.sqlite";
  std::filesystem::copy_file(STORE_TEST_DATA "/talvik-v1.sqlite", file);
  StoreLocation where;
  where.file = file;
  ReadingStore store(where);
  ASSERT_TRUE(store.Open().isEmpty());
  QSqlDatabase db = store.Database();
  QString error;
  EXPECT_EQ(StoredSchemaVersion(db, &error), kStoreSchemaVersion);
  const auto before = StoredRecords(store, "4321", ArchiveKind::Hourly, {2026, 11, 29, 0}, {2026, 11, 29, 23});
  ASSERT_TRUE(before.error.isEmpty()) << before.error.toStdString();
  ASSERT_EQ(before.rows.size(), 24u);
  EXPECT_EQ(before.rows[4].record.items[0], 4.5);
  EXPECT_FALSE(before.rows[4].record.ok[9]);
  EXPECT_TRUE(before.rows[4].failedAt.empty());
  EXPECT_EQ(StoredMeters(store).rows.at(0).node, "ТЦ Северный");

  // The same day read again into the migrated file: merged, not doubled.
  ASSERT_TRUE(store.Write(HourlyDay("4321", 2026, 11, 29, 65.0)).isEmpty());
  const auto after = StoredRecords(store, "4321", ArchiveKind::Hourly, {2026, 11, 29, 0}, {2026, 11, 29, 23});
  ASSERT_EQ(after.rows.size(), 24u);
  EXPECT_TRUE(after.rows[4].record.ok[9]);
  EXPECT_EQ(after.rows[4].record.items[9], 65.0);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM schema_version")));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), kStoreSchemaVersion);  // one row per step from version 1 on
}

// A first-version file whose hours 10 and 13 of 29 November were read at
// 12:00 that day: brought up, hour 13 (its period still running then) is
// provisional, left out unless asked; hour 10 had ended and stays final.
TEST(StoreSchema, RowsOfAnOlderStoreReadBeforeTheirPeriodEndedBecomeProvisional) {
  Scratch s;
  const std::filesystem::path file = s.folder / "talvik.sqlite";
  std::filesystem::copy_file(STORE_TEST_DATA "/talvik-v1.sqlite", file);
  {
    const QString name = QStringLiteral("older-store");
    {
      QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      raw.setDatabaseName(QString::fromStdString(file.string()));
      ASSERT_TRUE(raw.open());
      QSqlQuery q(raw);
      ASSERT_TRUE(q.exec(QStringLiteral("UPDATE archive_records SET read_at = '2026-11-29 12:00:00' "
                                        "WHERE stamp IN ('2026-11-29 10:00', '2026-11-29 13:00')")));
      ASSERT_EQ(q.numRowsAffected(), 2);
    }
    QSqlDatabase::removeDatabase(name);
  }
  StoreLocation where;
  where.file = file;
  ReadingStore store(where);
  const auto final = StoredRecords(store, "4321", ArchiveKind::Hourly, {2026, 11, 29, 0}, {2026, 11, 29, 23});
  ASSERT_TRUE(final.error.isEmpty()) << final.error.toStdString();
  ASSERT_EQ(final.rows.size(), 23u);
  EXPECT_EQ(final.rows[10].stamp.hour, 10);
  EXPECT_EQ(final.rows[13].stamp.hour, 14);
  const auto all = StoredRecords(store, "4321", ArchiveKind::Hourly, {2026, 11, 29, 0}, {2026, 11, 29, 23},
                                 Provisional::Include);
  ASSERT_EQ(all.rows.size(), 24u);
  for (int h = 0; h < 24; ++h) EXPECT_EQ(all.rows[static_cast<std::size_t>(h)].provisional, h == 13) << h;
}

// The history or the summary opening a store of an older version (for
// reading) brings it up as a job would, instead of failing on a missing column.
TEST(StoreSchema, AReadOnlyOpenOfAnOlderStoreBringsItUp) {
  Scratch s;
  const std::filesystem::path file = s.folder / "talvik.sqlite";
  std::filesystem::copy_file(STORE_TEST_DATA "/talvik-v1.sqlite", file);
  StoreLocation where;
  where.file = file;
  ReadingStore reader(where);
  const auto rows = StoredRecords(reader, "4321", ArchiveKind::Hourly, {2026, 11, 29, 0}, {2026, 11, 29, 23});
  ASSERT_TRUE(rows.error.isEmpty()) << rows.error.toStdString();
  EXPECT_EQ(rows.rows.size(), 24u);
  QSqlDatabase db = reader.Database();
  EXPECT_EQ(StoredSchemaVersion(db, nullptr), kStoreSchemaVersion);
}

// The same on a disk mounted read-only: the store cannot be brought up
// here, so the reader says what to do and the file stays as it was.
TEST(StoreSchema, AnOlderStoreThatCannotBeWrittenHereSaysWhatToDo) {
  Scratch s;
  TmpfsMount disk(s.folder, "size=4m");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const std::filesystem::path file = s.folder / "talvik.sqlite";
  std::filesystem::copy_file(STORE_TEST_DATA "/talvik-v1.sqlite", file);
  const QByteArray before = FileHash(file);
  ASSERT_EQ(::mount("tmpfs", s.folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0);
  StoreLocation where;
  where.file = file;
  ReadingStore reader(where);
  const auto meters = StoredMeters(reader);
  EXPECT_NE(meters.error.indexOf(QStringLiteral("база старой версии: запустите задание, чтобы обновить")), -1)
      << meters.error.toStdString();
  EXPECT_EQ(FileHash(file), before);
}

TEST(StoreSchema, PostgresFromTheFirstVersionToTheCurrentOne) {
  TALVIK_REQUIRE_BACKEND(Backend::Postgres);
  const StoreLocation where = PgCluster::Shared().NewDatabase();
  {
    ReadingStore first(where);
    ASSERT_TRUE(first.OpenAtVersion(1).isEmpty());
    QSqlQuery q(first.Database());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO meters (serial) VALUES ('77')")));
  }
  ReadingStore store(where);
  ASSERT_TRUE(store.Open().isEmpty());
  QSqlDatabase db = store.Database();
  EXPECT_EQ(StoredSchemaVersion(db, nullptr), kStoreSchemaVersion);
  ASSERT_TRUE(store.Write(HourlyDay("77", 2026, 12, 1, 50.0)).isEmpty());
  EXPECT_EQ(StoredRecords(store, "77", ArchiveKind::Hourly, {2026, 12, 1, 0}, {2026, 12, 1, 23}).rows.size(), 24u);
  // A write waits a bounded time for another writer's lock or a silent server.
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SHOW lock_timeout")) && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("10s"));
  ASSERT_TRUE(q.exec(QStringLiteral("SHOW statement_timeout")) && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("30s"));
}

TEST(StoreSchema, AStoreOfANewerProgramIsRefusedAndLeftAsItWas) {
  Scratch s;
  StoreLocation where;
  where.file = s.folder / "talvik.sqlite";
  {
    ReadingStore store(where);
    ASSERT_TRUE(store.Write(HourlyDay("1", 2026, 12, 1, 50.0)).isEmpty());
    QSqlQuery q(store.Database());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version VALUES (%1, 'later')").arg(kStoreSchemaVersion + 1)));
  }
  const QByteArray before = FileHash(where.file);
  ASSERT_FALSE(before.isEmpty());
  ReadingStore store(where);
  const QString why = store.Write(HourlyDay("1", 2026, 12, 2, 50.0));
  EXPECT_NE(why.indexOf(QStringLiteral("создана более новой программой")), -1) << why.toStdString();
  EXPECT_NE(why.indexOf(QStringLiteral("обновите программу")), -1);
  EXPECT_FALSE(store.IsOpen());
  store.Close();
  EXPECT_EQ(FileHash(where.file), before);
  ReadingStore reader(where);
  EXPECT_FALSE(StoredRecords(reader, "1", ArchiveKind::Hourly, {2026, 12, 2, 0}, {2026, 12, 2, 23}).error.isEmpty());
}

struct UrlCase {
  const char* url;
  UrlSource source;
  bool accepted;
  const char* found;  // in the location's description, or in the error
};

TEST(StoreLocationTest, UrlsOfEverySource) {
  const UrlCase cases[] = {
      {"postgresql://poller@db.example:5433/talvik", UrlSource::CommandLine, true,
       "postgresql://poller@db.example:5433/talvik"},
      {"postgres://db.example/talvik", UrlSource::Environment, true, "postgresql://db.example:5432/talvik"},
      {"postgresql://poller:secret@db.example/talvik", UrlSource::CommandLine, false, "--db: пароль в адресе"},
      {"postgresql://poller:secret@db.example/talvik", UrlSource::Settings, false, "файл настроек"},
      {"postgresql://db.example/", UrlSource::Environment, false, "TALVIK_DB: в адресе базы нет имени базы"},
      {"mysql://db.example/talvik", UrlSource::CommandLine, false, "неизвестная схема"},
      {"sqlite:/var/lib/talvik/talvik.sqlite", UrlSource::CommandLine, true, "/var/lib/talvik/talvik.sqlite"},
      {"/srv/talvik.sqlite", UrlSource::Environment, true, "/srv/talvik.sqlite"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    const StoreChoice choice = ParseStoreUrl(QString::fromLatin1(c.url), c.source);
    EXPECT_EQ(choice.location.has_value(), c.accepted);
    const QString text = choice.location ? choice.location->Describe() : choice.error;
    EXPECT_NE(text.indexOf(QString::fromUtf8(c.found)), -1) << text.toStdString();
    EXPECT_EQ(text.indexOf(QStringLiteral("secret")), -1);  // a password is never repeated
  }
}

TEST(StoreLocationTest, TheDefaultIsTheSqliteFileUnderTheRoot) {
  const std::filesystem::path root = ScratchFolder("talvik-store-root");
  qputenv("TALVIK_HOME", QByteArray::fromStdString(root.string()));
  qunsetenv("TALVIK_DB");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
  StoreChoice choice = ChooseStoreLocation({});
  ASSERT_TRUE(choice.location);
  EXPECT_EQ(choice.location->driver, StoreDriver::Sqlite);
  EXPECT_EQ(choice.location->file, root / "talvik.sqlite");
  // The settings file names one; a settings "file" that is a FIFO is not read (nor waited on).
  const std::filesystem::path ini = root / "config" / "talvik" / "talvarc.ini";
  std::filesystem::create_directories(ini.parent_path());
  std::ofstream(ini) << "[store]\nurl=postgresql://poller@127.0.0.1:5998/talvik\n";
  choice = ChooseStoreLocation({});
  ASSERT_TRUE(choice.location);
  EXPECT_EQ(choice.location->Describe().toStdString(), "postgresql://poller@127.0.0.1:5998/talvik");
  std::filesystem::remove(ini);
  ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
  choice = ChooseStoreLocation({});
  ASSERT_TRUE(choice.location);
  EXPECT_EQ(choice.location->driver, StoreDriver::Sqlite);
  qputenv("TALVIK_DB", "postgresql://u@127.0.0.1:5999/x");
  choice = ChooseStoreLocation({});
  ASSERT_TRUE(choice.location);
  EXPECT_EQ(choice.location->driver, StoreDriver::Postgres);
  choice = ChooseStoreLocation(QStringLiteral("sqlite:/tmp/other.sqlite"));  // --db wins
  ASSERT_TRUE(choice.location);
  EXPECT_EQ(choice.location->file, "/tmp/other.sqlite");
  qunsetenv("TALVIK_DB");
  qunsetenv("TALVIK_HOME");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

TEST(StoreSchema, AStoreThatCannotBeWrittenSaysWhyAndTheNextWriteTriesAgain) {
  Scratch s;
  std::ofstream(s.folder / "plain").put('x');
  std::filesystem::create_directories(s.folder / "folder.sqlite");
  std::filesystem::create_directories(s.folder / "locked");
  ::chmod((s.folder / "locked").c_str(), 0500);
  struct Case {
    std::filesystem::path file;
    bool rootWritesAnyway;  // root ignores a folder's missing write right
  };
  const Case cases[] = {
      {s.folder / "plain" / "talvik.sqlite", false},  // its folder is a file
      {s.folder / "folder.sqlite", false},             // the store is a folder
      {s.folder / "gone" / "talvik.sqlite", false},    // its folder does not exist
      {s.folder / "locked" / "talvik.sqlite", true},   // a read-only folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    if (c.rootWritesAnyway && ::geteuid() == 0) continue;
    StoreLocation where;
    where.file = c.file;
    ReadingStore store(where);
    const QString first = store.Write(HourlyDay("1", 2026, 12, 1, 50.0));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.Write(HourlyDay("1", 2026, 12, 1, 50.0)).isEmpty());  // tried again, still refused
  }
  // Once the folder is there, the same store writes.
  std::filesystem::create_directories(s.folder / "gone");
  StoreLocation where;
  where.file = s.folder / "gone" / "talvik.sqlite";
  ReadingStore store(where);
  EXPECT_TRUE(store.Write(HourlyDay("1", 2026, 12, 1, 50.0)).isEmpty());
}

}  // namespace
}  // namespace talvik::testing
