// talvarc-web's figures: a SQLite store of N meters (default 2,000), each
// with its identification, its clock, a year of daily records and
// integrators and D days (default 365) of hourly records, written through
// the store's own Write; then the server on 127.0.0.1 and, through real
// sockets, the times of the fleet page, a meter page and the month's
// summary (the first, gathering the month, then the median of seven with
// the month kept; loopback round trip), 100 requests at once, and the
// process's memory. With --store FILE the store is kept there, and a later
// run starts the server cold on it without building it again.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "reading_store.h"
#include "web_server.h"
#include "web_tables.h"
#include "web_users.h"

namespace {

using namespace talvik;
using Clock = std::chrono::steady_clock;

// Used for AddUser and again in the login form's body, where it is put in unescaped, so keep to
// characters that need no URL encoding.
const char kPassword[] = "bench-password-1";

// Makes one meter's readings in memory: 365 daily records with a snapshot each, then 24 hourly
// records for each of the last hourlyDays days of 2025. The default of 365 gives 8,760 hourly
// records; 0 gives none.
JobReadings MeterYear(int meter, int hourlyDays) {
  JobReadings r;
  r.job = StoredJob::Daily;
  // Meter 7 gets serial 100007, port 20007 and node "Узел 7". main builds its links from the same
  // serial and node formulas, so change them together.
  r.serial = std::to_string(100000 + meter);
  r.serialOk = true;
  r.serialEntry = 100000 + meter;
  r.line = "TCP 127.0.0.1:" + std::to_string(20000 + meter);
  r.node = "Узел " + std::to_string(meter);
  r.started = r.ended = r.picked = PcDateTime{2026, 1, 1, 3, 0, 0};
  // The identification's parameters: serial, reporting day, unit, volumes, Gmax 1..4.
  for (const auto& [index, value] : std::vector<std::pair<int, double>>{
           {0, 100000.0 + meter}, {3, 25}, {9, 1}, {111, 0}, {10, 50}, {20, 50}, {30, 20}, {40, 20}})
    r.values.push_back({ValueBank::Parameter, index, value, true});
  r.clockRead = true;
  r.clock = ClockReading{2601010300u, 0, true};
  const QDate first(2025, 1, 1);
  // 2025 is not a leap year, so d from 0 to 364 runs from 1 January to 31 December.
  for (int d = 0; d < 365; ++d) {
    const QDate day = first.addDays(d);
    StoredRecord rec;
    rec.kind = ArchiveKind::Daily;
    rec.stamp = {day.year(), day.month(), day.day(), 23};
    // Item 2 on day 100 is 10 + 2 + 1 = 13. Items 5, 7 and 8 are overwritten just below.
    for (int i = 0; i < ArchiveRecord::kItemCount; ++i) rec.record.items[static_cast<std::size_t>(i)] = 10 + i + d * 0.01;
    rec.record.items[5] = rec.record.items[7] = 240000;
    rec.record.items[8] = 240000;
    rec.record.ok.fill(true);
    // Set on days 3, 33, 63 and so on to 363: 13 days of the year.
    rec.record.word = d % 30 == 3 ? 4096u : 0u;
    rec.record.wordOk = true;
    r.records.push_back(rec);
    StoredSnapshot s;
    s.day = rec.stamp;
    // The integrators grow day by day: item 0 goes from 1000 on the first day to 365000 on the
    // last, and item 1 is twice that.
    for (int i = 0; i < IntegratorSnapshot::kItemCount; ++i) s.snapshot.items[static_cast<std::size_t>(i)] = 1000.0 * (d + 1) * (i + 1);
    s.snapshot.ok.fill(true);
    r.snapshots.push_back(s);
  }
  const QDate last(2025, 12, 31);
  // Counting down to 0 keeps the records oldest first, ending with 31 December.
  for (int d = hourlyDays - 1; d >= 0; --d) {
    const QDate day = last.addDays(-d);
    for (int h = 0; h < 24; ++h) {
      // Unlike in the daily loop, kind is left at its default.
      StoredRecord rec;
      rec.stamp = {day.year(), day.month(), day.day(), h};
      for (int i = 0; i < ArchiveRecord::kItemCount; ++i) rec.record.items[static_cast<std::size_t>(i)] = 10 + i + h * 0.25;
      rec.record.items[5] = rec.record.items[7] = rec.record.items[8] = 10000;
      rec.record.ok.fill(true);
      rec.record.word = h == 5 ? 4096u : 0u;
      rec.record.wordOk = true;
      r.records.push_back(rec);
    }
  }
  return r;
}

long RssKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The key includes its colon, as in "VmRSS:". std::stol skips the blanks before the number and
  // stops at the unit after it; a key that is not found gives -1.
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

// Whether an answer's head and its Content-Length of body are in.
bool Complete(const QByteArray& b) {
  const qsizetype end = b.indexOf("\r\n\r\n");
  if (end < 0) return false;
  const qsizetype at = b.indexOf("Content-Length: ");
  if (at < 0 || at > end) return true;
  const qsizetype eol = b.indexOf("\r\n", at);
  // The 4 is the blank line's length and the 16 that of "Content-Length: ". With the head ending
  // at 100 and a length of 50, the answer is complete from 154 bytes on. A head without that field
  // counted as complete above.
  return b.size() - end - 4 >= b.mid(at + 16, eol - at - 16).toLongLong();
}

// One request on its own connection; the status line's code and the size.
struct Answer {
  int status = 0;
  std::size_t bytes = 0;
  // Name and value together, without the attributes, ready to be sent back in a Cookie header.
  QByteArray cookie;
  QByteArray body;
};

class Requests {
 public:
  explicit Requests(quint16 port) : port_(port) {}
  // Sends every request at once and waits (at most 120 s) for all answers.
  std::vector<Answer> Run(const std::vector<QByteArray>& requests) {
    std::vector<Answer> answers(requests.size());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> buffers(requests.size());
    // Answers still awaited. Each request lowers it once, through readyRead or errorOccurred, and
    // the one that brings it to 0 ends the loop. The list must not be empty, or only the timer
    // would end the wait.
    int open = static_cast<int>(requests.size());
    QEventLoop loop;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      auto s = std::make_unique<QTcpSocket>();
      QTcpSocket* raw = s.get();
      QObject::connect(raw, &QTcpSocket::connected, [raw, &requests, i] { raw->write(requests[i]); });
      // Done when the whole body of Content-Length is in (the server keeps the connection open).
      QObject::connect(raw, &QTcpSocket::readyRead, [raw, &buffers, &open, &loop, i] {
        QByteArray& b = buffers[i];
        // Without this, bytes that arrive after a complete answer would count it a second time.
        const bool wasDone = Complete(b);
        b += raw->readAll();
        if (!wasDone && Complete(b) && --open == 0) loop.quit();
      });
      QObject::connect(raw, &QTcpSocket::errorOccurred, [&buffers, &open, &loop, i](QAbstractSocket::SocketError) {
        // The server closing the connection is reported as an error too; an answer already
        // complete has been counted by then.
        if (!Complete(buffers[i])) {
          buffers[i] += "\r\n\r\n";  // counted as failed below: no status line
          if (--open == 0) loop.quit();
        }
      });
      // This only starts the connection, so all the sockets are under way before the loop runs.
      raw->connectToHost(QHostAddress::LocalHost, port_);
      sockets.push_back(std::move(s));
    }
    // With the loop as its context, the timer is dropped when Run returns earlier.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const QByteArray& b = buffers[i];
      // "HTTP/1.1 " has 9 characters, so "HTTP/1.1 303 See Other" gives 303. Without a status line
      // the status stays 0.
      if (b.startsWith("HTTP/1.1 ")) answers[i].status = b.mid(9, 3).toInt();
      const qsizetype end = b.indexOf("\r\n\r\n");
      answers[i].bytes = end < 0 ? 0 : static_cast<std::size_t>(b.size() - end - 4);
      answers[i].body = end < 0 ? QByteArray() : b.mid(end + 4);
      const qsizetype c = b.indexOf("Set-Cookie: talvik_session=");
      // The 12 skips "Set-Cookie: ", and the copy stops before the first semicolon.
      if (c >= 0) answers[i].cookie = b.mid(c + 12, b.indexOf(';', c) - c - 12);
    }
    return answers;
  }

 private:
  quint16 port_;
};

QByteArray Get(const QByteArray& path, const QByteArray& cookie) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n";
}

// Sorts its own copy, so the caller's first element is still the first time measured. Needs at
// least one value; for seven it takes the fourth smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Line buffering shows each result as it is printed, even when the output goes to a pipe or a
  // file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int meters = 2000, hourlyDays = 365;
  std::string kept;
  // Options come as name and value pairs. A last name without a value is dropped and unknown names
  // are ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--meters") meters = std::stoi(argv[i + 1]);
    if (name == "--hourly-days") hourlyDays = std::stoi(argv[i + 1]);
    if (name == "--store") kept = argv[i + 1];
  }
  namespace fs = std::filesystem;
  // --store FILE: the store is built there once and kept, so a later run
  // measures a server started cold on it without building it again.
  const fs::path dir = fs::temp_directory_path() / ("talvik_bench_web_" + std::to_string(::getpid()));
  StoreLocation where;
  where.file = kept.empty() ? dir / "talvik.sqlite" : fs::path(kept);
  const bool build = !fs::exists(where.file);
  if (kept.empty()) fs::create_directories(dir);
  if (!build) std::printf("Store: %s as a run before built it\n", where.file.c_str());
  // The store object lives only in this block, so it is gone before the server opens the same
  // file.
  if (build) {
    ReadingStore store(where);
    if (const QString why = store.Open(); !why.isEmpty()) {
      std::printf("cannot open the store: %s\n", why.toUtf8().constData());
      return 1;
    }
    const auto t0 = Clock::now();
    // One Write per meter keeps only one meter's year in memory at a time.
    for (int m = 0; m < meters; ++m)
      if (const QString why = store.Write(MeterYear(m, hourlyDays)); !why.isEmpty()) {
        std::printf("write failed: %s\n", why.toUtf8().constData());
        return 1;
      }
    QSqlDatabase db = store.Database();
    // AddUser needs these tables, so they come first.
    web::EnsureWebTables(db);
    web::AddUser(db, "bench", web::Role::Viewer, kPassword);
    // Moves the write-ahead log into the main file, so that the size printed below covers what was
    // written.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::error_code ec;
    std::printf("Store: %d meters, each 365 days of daily records and integrators and %d days of hourly records "
                "(%ld hourly records), built in %.0f s, %.0f MB\n",
                meters, hourlyDays, static_cast<long>(meters) * hourlyDays * 24,
                std::chrono::duration<double>(Clock::now() - t0).count(),
                static_cast<double>(fs::file_size(where.file, ec)) / 1e6);
  }
  // Taken after any build, so it includes memory the build left in the process.
  const long rssBefore = RssKb("VmRSS:");
  web::WebServer server(where, {});
  const auto opening = Clock::now();
  if (const QString why = server.Open(); !why.isEmpty()) {
    std::printf("server: %s\n", why.toUtf8().constData());
    return 1;
  }
  std::printf("Server's store opened in %.0f ms (the planner's statistics gathered)\n",
              std::chrono::duration<double, std::milli>(Clock::now() - opening).count());
  QString why;
  // Asks for port 0 and uses the port that comes back; 0 coming back means failure, with the
  // reason in why.
  const quint16 port = server.Listen(QHostAddress::LocalHost, 0, &why);
  if (port == 0) {
    std::printf("server: %s\n", why.toUtf8().constData());
    return 1;
  }
  Requests client(port);
  // Log in: the form's token from its cookie, then the session.
  const Answer form = client.Run({"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"}).front();
  // The text searched for is 19 characters long, and the token is the 64 after it. It goes back
  // twice, as the csrf field and as the talvik_login cookie.
  const qsizetype at = form.body.indexOf("name=\"csrf\" value=\"") + 19;
  const QByteArray token = form.body.mid(at, 64);
  const QByteArray body = "csrf=" + token + "&login=bench&password=" + kPassword;
  const Answer login = client.Run({"POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: talvik_login=" + token +
                                   "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body})
                           .front();
  // Success is a redirect that also sets the session cookie, which the requests below need.
  if (login.status != 303 || login.cookie.isEmpty()) {
    std::printf("login failed: %d\n", login.status);
    return 1;
  }
  const QByteArray cookie = login.cookie;
  // The default 2000 meters give serial 101000. On a kept store this still follows the --meters of
  // this run, so that meter has to be in the store.
  const std::string middle = std::to_string(100000 + meters / 2);
  struct Page {
    const char* name;
    QByteArray path;
  };
  const Page pages[] = {
      {"/ (fleet, month 2025-12)", "/?month=2025-12"},
      // As the fleet links it: serial and node.
      {"/meter/S (day 2025-12-15, month 2025-12)",
       QByteArray("/meter/") + middle.c_str() + "?node=" + QByteArray::fromStdString("Узел " + std::to_string(meters / 2)).toPercentEncoding() +
           "&day=2025-12-15&month=2025-12"},
      {"/summary/2025-12", "/summary/2025-12"},
      {"/api/meters/S/hourly (31 days)", QByteArray("/api/meters/") + middle.c_str() + "/hourly?period=2025-12-01..2025-12-31"},
  };
  std::printf("%-44s %10s %10s %10s %10s\n", "page", "first ms", "median ms", "max ms", "KB");
  for (const Page& p : pages) {
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer t;
      // Started before the connection is made, so each time includes connecting and reading the
      // answer.
      t.start();
      const Answer a = client.Run({Get(p.path, cookie)}).front();
      times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
      // A failed answer is reported, but its time still counts in the figures.
      if (a.status != 200) std::printf("  %s answered %d\n", p.name, a.status);
      bytes = a.bytes;
    }
    std::printf("%-44s %10.1f %10.1f %10.1f %10.0f\n", p.name, times.front(), Median(times),
                *std::max_element(times.begin(), times.end()), static_cast<double>(bytes) / 1024);
  }
  // The meter page goes first, then the fleet page; both were already asked for seven times above.
  for (const Page& p : {pages[1], pages[0]}) {
    // Run opens a socket per request, so these are 100 connections.
    std::vector<QByteArray> many(100, Get(p.path, cookie));
    QElapsedTimer t;
    t.start();
    const std::vector<Answer> answers = client.Run(many);
    const auto good = std::count_if(answers.begin(), answers.end(), [](const Answer& a) { return a.status == 200; });
    std::printf("100 requests at once of %-28s %3ld answered 200 in %.0f ms\n", p.name, static_cast<long>(good),
                static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  // The peak covers the whole life of the process, so in a run that built the store it includes
  // the build.
  std::printf("RSS: %ld KB before the server, %ld KB now, peak %ld KB (the benchmark's client included)\n", rssBefore,
              RssKb("VmRSS:"), RssKb("VmHWM:"));
  std::error_code ec;
  // Only the temporary folder is removed; a store named with --store stays for the next run.
  if (kept.empty()) fs::remove_all(dir, ec);
  return 0;
}
