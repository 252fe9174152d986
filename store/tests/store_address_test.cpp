// The store's address as an operator writes it: a password is refused
// before anything else reads the address, and no message ever quotes it;
// the query keys the driver takes reach it (TLS on a cluster with ssl=on,
// a wrong root certificate refused); a bare word is no store; the driver's
// errors in Russian against a real cluster and a real silent listener.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <cstdlib>

#include "need_postgres.h"
#include "pg_cluster.h"
#include "reading_store.h"
#include "store_error_text.h"
#include "store_location.h"

namespace talvik::testing {
namespace {

// A distinctive word that none of the expected texts contain, so finding it in a message means the
// message quoted its input. Letters, digits and hyphens need no percent-encoding, so it does not
// disturb the address around it.
constexpr const char kSecret[] = "Zq7-secret-Pw";

// Each PW of the pattern becomes kSecret; a pattern without those two letters side by side comes
// back unchanged, such as "talvik".
QString WithSecret(const char* pattern) { return QString::fromUtf8(pattern).replace(QStringLiteral("PW"), kSecret); }

struct Malformed {
  const char* url;    // PW stands for the password
  const char* found;  // in the refusal
  const char* shown;  // the address as the refusal shows it, empty: not shown
};

TEST(StoreAddressTest, APasswordIsRefusedFirstAndNeverQuotedWhateverElseIsWrong) {
  // The order of the checks shows in pairs of rows: port 99999 is over the limit of 65535, yet
  // with a password the refusal speaks of the password, and without one the same port gives "не
  // разобран". In the passfile and sslmode rows the word stands in a query value, so the refusal
  // may name the key but not repeat the value. The application_name row decodes to "a host=evil";
  // PostgreSQL's connection string separates key=value pairs by spaces, so passed on bare it would
  // read as a second option, host.
  const Malformed cases[] = {
      {"postgresql://poller:PW@db.example/talvik", "пароль в адресе базы не принимается", ""},
      {"postgresql://poller:PW@db.example:99999/talvik", "пароль в адресе", ""},
      {"postgresql://poller:PW@db example/talvik", "пароль в адресе", ""},
      {"postgresql://poller:PW@[::1/talvik", "пароль в адресе", ""},
      {"postgresql://poller:P@W@db.example/talvik", "пароль в адресе", ""},  // an "@" inside the password
      {"postgresql://poller:P/W@db.example/talvik", "пароль в адресе", ""},  // a "/" inside it
      {"postgresql://poller:PW@db.example/talvik?sslmode=bogus", "пароль в адресе", ""},
      {"mysql://poller:PW@db.example/talvik", "пароль в адресе", ""},
      {"poller:PW@db.example/talvik", "пароль в адресе", ""},  // no scheme at all
      {"postgresql://poller@db.example/talvik?password=PW", "пароль в адресе", ""},
      {"postgresql://poller@db.example/talvik?sslmode=require&password=PW", "пароль в адресе", ""},
      // Without a password the address is shown, stripped of its query.
      {"postgresql://poller@db.example:99999/talvik?application_name=PW", "не разобран",
       "postgresql://poller@db.example:99999/talvik"},
      {"postgresql://poller@[::1/talvik", "не разобран", "postgresql://poller@[::1/talvik"},
      {"postgresql://poller@db.example/talvik?passfile=PW", "ключ «passfile»", ""},
      {"postgresql://poller@db.example/talvik?sslmode=PW", "значение ключа sslmode", ""},
      {"postgresql://poller@db.example/talvik?application_name=a%20host%3Devil", "значение ключа application_name",
       ""},
      {"postgresql://poller@db.example/talvik?connect_timeout=0", "значение ключа connect_timeout", ""},
      {"talvik", "«talvik» — не адрес базы", "talvik"},
      {"", "пустой адрес базы", ""},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.url);
    // The expected phrase has to be in the refusal for all three sources, whatever else the
    // wording says about where the address came from.
    for (const UrlSource source : {UrlSource::CommandLine, UrlSource::Environment, UrlSource::Settings}) {
      const StoreChoice choice = ParseStoreUrl(WithSecret(c.url), source);
      // The streamed text is evaluated only when the expectation fails, that is when a location is
      // set, so the empty optional is not dereferenced here.
      EXPECT_FALSE(choice.location) << choice.location->Describe().toStdString();
      EXPECT_NE(choice.error.indexOf(QString::fromUtf8(c.found)), -1) << choice.error.toStdString();
      EXPECT_EQ(choice.error.indexOf(QString::fromUtf8(kSecret)), -1) << choice.error.toStdString();
      // An empty `shown` leaves this check out; it does not assert that the address is absent.
      if (*c.shown != '\0') {
        EXPECT_NE(choice.error.indexOf(QString::fromUtf8(c.shown)), -1) << choice.error.toStdString();
      }
    }
    // The address prepared for display is tested apart from the refusals, since it returns text
    // even for an address that cannot be parsed. It takes no source, so once per row is enough.
    EXPECT_EQ(ShownStoreAddress(WithSecret(c.url)).indexOf(QString::fromUtf8(kSecret)), -1);
  }
  EXPECT_EQ(ShownStoreAddress(QStringLiteral("postgresql://poller:x@y@db.example:5433/talvik?a=b")).toStdString(),
            "postgresql://poller@db.example:5433/talvik");
}

struct Accepted {
  const char* url;
  StoreDriver driver;
  const char* described;
  const char* options;  // the driver's options, joined by ";"
};

TEST(StoreAddressTest, TheDriversQueryKeysArePassedOnAndAFileNeedsASlashOrItsEnding) {
  // The last three rows are the counterpart of the bare "talvik" refused above: the ending
  // .sqlite, a slash or the scheme sqlite: each makes the same word a file.
  const Accepted cases[] = {
      {"postgresql://poller@db.example:5433/talvik?sslmode=verify-full&sslrootcert=/etc/talvik/root.crt",
       StoreDriver::Postgres, "postgresql://poller@db.example:5433/talvik",
       "sslmode=verify-full;sslrootcert=/etc/talvik/root.crt"},
      {"postgres://db.example/talvik?connect_timeout=3&application_name=poller-7", StoreDriver::Postgres,
       "postgresql://db.example:5432/talvik", "connect_timeout=3;application_name=poller-7"},
      // An "@" in the query after a port is no password.
      {"postgresql://db.example:5433/talvik?application_name=a@b", StoreDriver::Postgres,
       "postgresql://db.example:5433/talvik", "application_name=a@b"},
      {"talvik.sqlite", StoreDriver::Sqlite, "talvik.sqlite", ""},
      {"./talvik", StoreDriver::Sqlite, "./talvik", ""},
      {"sqlite:talvik", StoreDriver::Sqlite, "talvik", ""},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.url);
    const StoreChoice choice = ParseStoreUrl(QString::fromUtf8(c.url), UrlSource::CommandLine);
    // An assertion, not an expectation, because the lines below dereference the location; a
    // failure here ends the test without trying the remaining rows.
    ASSERT_TRUE(choice.location) << choice.error.toStdString();
    EXPECT_EQ(choice.location->driver, c.driver);
    EXPECT_EQ(choice.location->Describe().toStdString(), c.described);
    EXPECT_EQ(choice.location->driverOptions.join(QLatin1Char(';')).toStdString(), c.options);
  }
}

// Whether the store's own connection runs over TLS, as the server sees it.
bool OverTls(ReadingStore& store) {
  // pg_stat_ssl holds a row per server process, and pg_backend_pid() picks the one serving this
  // connection. A failed query also gives false, so true is the answer that proves TLS.
  QSqlQuery q(store.Database());
  return q.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) && q.next() &&
         q.value(0).toBool();
}

TEST(StoreAddressTest, SslmodeReachesTheServerAndAWrongRootCertificateIsRefused) {
  // The options are {durable, tls}, in that order. TLS is settled when a cluster is constructed,
  // hence one of this test's own instead of the shared one.
  PgCluster pg(PgClusterOptions{false, true});
  TALVIK_NEED_POSTGRES(pg);
  // Describe() leaves out the query, so each case can append its own, beginning with "?". The
  // cases share this one database.
  const QString base = pg.NewDatabase().Describe();
  struct Case {
    QString query;
    bool opens;
    bool tls;
  };
  // The server takes plain connections too, so disable opens without TLS. verify-full checks both
  // the signing root and the host name, which works because the cluster's certificate is made for
  // 127.0.0.1. The last two cases differ in the root file alone, so the refusal comes from the
  // certificate check; the `tls` of the last is not looked at, as nothing opens.
  const Case cases[] = {
      {QStringLiteral("?sslmode=disable"), true, false},
      {QStringLiteral("?sslmode=require"), true, true},
      {QStringLiteral("?sslmode=verify-full&sslrootcert=") + QString::fromStdString(pg.RootCertificate()), true, true},
      {QStringLiteral("?sslmode=verify-full&sslrootcert=") + QString::fromStdString(pg.WrongRootCertificate()), false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    const StoreChoice choice = ParseStoreUrl(base + c.query, UrlSource::CommandLine);
    ASSERT_TRUE(choice.location) << choice.error.toStdString();
    ReadingStore store(*choice.location);
    const QString why = store.Open();
    EXPECT_EQ(why.isEmpty(), c.opens) << why.toStdString();
    if (c.opens) {
      EXPECT_EQ(OverTls(store), c.tls);
    } else {
      EXPECT_TRUE(why.contains(QStringLiteral("сертификат сервера базы показаний не подтвержден"))) << why.toStdString();
    }
  }
}

// $PGPASSWORD for one scope; ~/.pgpass never read.
class PasswordEnvironment {
 public:
  // The driver's library reads these variables when it connects, so the object must exist before
  // Open(). A null password removes PGPASSWORD, otherwise one set in the developer's shell would
  // answer for the case that expects none.
  explicit PasswordEnvironment(const char* password) {
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    if (password != nullptr) qputenv("PGPASSWORD", password);
    else qunsetenv("PGPASSWORD");
  }
  // Both variables are removed, not put back to earlier values, so later tests in this process run
  // without them.
  ~PasswordEnvironment() {
    qunsetenv("PGPASSWORD");
    qunsetenv("PGPASSFILE");
  }
};

TEST(StoreAddressTest, TheServersRefusalsInRussianWithTheDriversTextInBrackets) {
  PgCluster& pg = PgCluster::Shared();
  TALVIK_NEED_POSTGRES(pg);
  const StoreLocation fresh = pg.NewDatabase();
  // The shared cluster outlives a single test, so the role may be left from an earlier run in the
  // same process, and CREATE ROLE fails on an existing name. Admin() returns an empty string on
  // success.
  ASSERT_EQ(pg.Admin(std::string("DROP ROLE IF EXISTS ") + PgCluster::kPasswordRole), "");
  ASSERT_EQ(pg.Admin(std::string("CREATE ROLE ") + PgCluster::kPasswordRole + " LOGIN PASSWORD 'right-one'"), "");
  // A role that may log in and nothing more, as PostgreSQL 15 sets up a database it does not own.
  pg.Admin("DROP ROLE IF EXISTS stranger");
  ASSERT_EQ(pg.Admin("CREATE ROLE stranger LOGIN"), "");
  // A listener that takes the connection and never says a word.
  QTcpServer silent;
  // The system completes the TCP handshake for a listening socket even though nothing here
  // accepts, so the client connects and then waits for a reply until its connect_timeout.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // Listening briefly lets the system choose a free port. The number is read before close(), after
  // which serverPort() gives 0; with nobody listening there, a connection is refused at once.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const int refusedPort = closed.serverPort();
  closed.close();

  const QString at = QStringLiteral("@127.0.0.1:%1/").arg(pg.Port());
  struct Case {
    QString url;
    const char* password;
    const char* ours;
    const char* theirs;
  };
  // The two sesame cases use the same address and differ only in PGPASSWORD: a wrong one against
  // none. The stranger logs in without a password and is stopped later, by missing rights inside
  // the database.
  const Case cases[] = {
      {QStringLiteral("postgresql://talvik@127.0.0.1:%1/talvik").arg(refusedPort), nullptr,
       "сервер базы показаний не принимает соединений", "Connection refused"},
      {QStringLiteral("postgresql://talvik") + at + QStringLiteral("no_such_db"), nullptr,
       "на сервере нет такой базы показаний", "does not exist"},
      {QStringLiteral("postgresql://sesame") + at + fresh.database, "wrong-one", "сервер базы показаний не принял пароль",
       "password authentication failed"},
      {QStringLiteral("postgresql://sesame") + at + fresh.database, nullptr,
       "сервер базы показаний просит пароль, а он не задан: запишите его в ~/.pgpass", "no password supplied"},
      {QStringLiteral("postgresql://stranger") + at + fresh.database, nullptr,
       "у пользователя нет прав в базе показаний: выдайте их на схему public (GRANT", "permission denied"},
      {QStringLiteral("postgresql://talvik@127.0.0.1:%1/talvik?connect_timeout=1").arg(silent.serverPort()), nullptr,
       "сервер базы показаний не ответил вовремя", "timeout expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    // Made anew for each case and before Open(), so one case's password does not carry over to the
    // next.
    PasswordEnvironment env(c.password);
    const StoreChoice choice = ParseStoreUrl(c.url, UrlSource::CommandLine);
    ASSERT_TRUE(choice.location) << choice.error.toStdString();
    ReadingStore store(*choice.location);
    const QString why = store.Open();
    const int ours = why.indexOf(QString::fromUtf8(c.ours));
    // The search starts at our own phrase, so a bracket earlier in the message does not count.
    const int bracket = why.indexOf(QStringLiteral(" ("), ours);
    EXPECT_NE(ours, -1) << why.toStdString();
    EXPECT_GT(why.indexOf(QString::fromUtf8(c.theirs)), bracket) << why.toStdString();  // ours first, theirs after
    // The driver's errors usually end in a line break and can span several lines; the message has
    // to stay on one.
    EXPECT_FALSE(why.contains(QLatin1Char('\n'))) << why.toStdString();
    EXPECT_TRUE(why.startsWith(choice.location->Describe() + QStringLiteral(": "))) << why.toStdString();
  }

  // A server that goes away under an open store.
  ReadingStore store(fresh);
  ASSERT_EQ(store.Open(), QString());
  // The process number must be asked over the store's own connection while it still lives. Admin()
  // then ends that process from another session, and the store learns of it with its next
  // statement.
  QSqlQuery pid(store.Database());
  ASSERT_TRUE(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
  ASSERT_EQ(pg.Admin("SELECT pg_terminate_backend(" + pid.value(0).toString().toStdString() + ")"), "");
  QSqlQuery after(store.Database());
  EXPECT_FALSE(after.exec(QStringLiteral("SELECT 1")));
  // StoreErrorText() is called directly here, so the text starts with the phrase itself, without
  // the address that Open() puts in front.
  EXPECT_TRUE(StoreErrorText(after.lastError(), StoreDriver::Postgres).startsWith(QStringLiteral("соединение с сервером базы показаний потеряно (")))
      << StoreErrorText(after.lastError(), StoreDriver::Postgres).toStdString();
}

}  // namespace
}  // namespace talvik::testing
