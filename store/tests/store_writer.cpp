// One of the writers of the concurrency test: hourly jobs of one meter,
// one transaction each, into the store a URL names. Exit 0 when every job
// was stored, 1 with the reason otherwise.
#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <cstdlib>

#include "reading_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: store_writer URL SERIAL FIRST_DAY DAYS\n");
    return 2;
  }
  using namespace talvik;
  const StoreChoice choice = ParseStoreUrl(QString::fromLocal8Bit(argv[1]), UrlSource::CommandLine);
  if (!choice.location) {
    std::fprintf(stderr, "%s\n", choice.error.toUtf8().constData());
    return 2;
  }
  ReadingStore store(*choice.location);
  const int first = std::atoi(argv[3]);
  const int days = std::atoi(argv[4]);
  for (int n = 0; n < days; ++n) {
    const int dayOfYear = first + n;  // 1..365 of 2026
    const QDate date = QDate(2026, 1, 1).addDays(dayOfYear - 1);
    JobReadings r;
    r.job = StoredJob::Hourly;
    r.serial = argv[2];
    r.serialOk = true;
    r.line = "COM1";
    r.started = r.ended = r.picked = PcDateTime{date.year(), date.month(), date.day(), 12, 0, 0};
    for (int h = 0; h < 24; ++h) {
      StoredRecord rec;
      rec.stamp = {date.year(), date.month(), date.day(), h};
      rec.record.items[0] = dayOfYear * 100 + h;
      rec.record.ok.fill(true);
      rec.record.wordOk = true;
      r.records.push_back(rec);
    }
    const QString why = store.Write(r);
    if (!why.isEmpty()) {
      std::fprintf(stderr, "day %d: %s\n", dayOfYear, why.toUtf8().constData());
      return 1;
    }
  }
  return 0;
}
