#include "store_queries.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <limits>

#include "store_error_text.h"

namespace talvik {

namespace {

const char* KindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Hourly: return "hourly";
    case ArchiveKind::Daily: return "daily";
    case ArchiveKind::Monthly: return "monthly";
    case ArchiveKind::Integrators: return "integrators";
  }
  return "";
}

double NumberOf(const QVariant& v) { return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble(); }

RecordStamp ParseStamp(const QString& text) {
  RecordStamp s;
  s.year = text.mid(0, 4).toInt();
  s.month = text.mid(5, 2).toInt();
  s.day = text.mid(8, 2).toInt();
  s.hour = text.size() >= 13 ? text.mid(11, 2).toInt() : 23;
  return s;
}

// "YYYY-MM-DD hh:mm:ss" as the store writes the PC's and the meter's time.
PcDateTime ParseTime(const QString& text) {
  return PcDateTime{text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt(),
                    text.mid(11, 2).toInt(), text.mid(14, 2).toInt(), text.mid(17, 2).toInt()};
}

QString ItemColumns(int items) {
  QStringList c;
  for (int i = 0; i < items; ++i) c << QStringLiteral("v%1").arg(i);
  for (int i = 0; i < items; ++i) c << QStringLiteral("ok%1").arg(i);
  return c.join(QStringLiteral(", "));
}

// A row of (meter_clock, pc_time, ok).
StoredClock ClockOfRow(const QSqlQuery& q) {
  const PcDateTime m = ParseTime(q.value(0).toString());
  StoredClock c;
  // Back into the meter's own form: YY·10^8 + MM·10^6 + DD·10^4 + hh·100 + mm.
  c.meter.stamp = static_cast<MeterStamp>((m.year - 2000) * 100000000u + m.month * 1000000u + m.day * 10000u +
                                          m.hour * 100u + m.minute);
  c.meter.seconds = static_cast<std::uint8_t>(m.second);
  c.meter.ok = q.value(2).toInt() == 1;
  c.pc = ParseTime(q.value(1).toString());
  return c;
}

}  // namespace

StoreRows<StoredMeter> StoredMeters(ReadingStore& store) {
  StoreRows<StoredMeter> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  if (!q.exec(QStringLiteral("SELECT serial, node_name FROM meters ORDER BY serial"))) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  while (q.next()) out.rows.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString()});
  return out;
}

StoreRows<HistoryRecord> StoredRecords(ReadingStore& store, const std::string& serial, ArchiveKind kind,
                                       const RecordStamp& from, const RecordStamp& to) {
  StoreRows<HistoryRecord> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT r.stamp, %1, r.word, r.word_ok, r.read_at, r.failed, r.failed_at "
                           "FROM archive_records r JOIN meters m ON m.id = r.meter_id "
                           "WHERE m.serial = ? AND r.kind = ? AND r.stamp >= ? AND r.stamp <= ? ORDER BY r.stamp")
                .arg(ItemColumns(ArchiveRecord::kItemCount)));
  q.addBindValue(QString::fromStdString(serial));
  q.addBindValue(QString::fromLatin1(KindName(kind)));
  q.addBindValue(QString::fromStdString(from.Text()));
  q.addBindValue(QString::fromStdString(to.Text()));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  constexpr int n = ArchiveRecord::kItemCount;
  while (q.next()) {
    HistoryRecord h;
    h.kind = kind;
    h.stamp = ParseStamp(q.value(0).toString());
    for (int i = 0; i < n; ++i) {
      h.record.items[static_cast<std::size_t>(i)] = NumberOf(q.value(1 + i));
      h.record.ok[static_cast<std::size_t>(i)] = q.value(1 + n + i).toInt() == 1;
    }
    const int c = 1 + 2 * n;
    h.wordRead = !q.value(c + 1).isNull();
    h.record.word = static_cast<std::uint32_t>(q.value(c).toLongLong());
    h.record.wordOk = q.value(c + 1).toInt() == 1;
    h.readAt = q.value(c + 2).toString().toStdString();
    h.record.failedExchanges = q.value(c + 3).toInt();
    h.failedAt = q.value(c + 4).toString().toStdString();
    out.rows.push_back(h);
  }
  return out;
}

StoreRows<HistorySnapshot> StoredSnapshots(ReadingStore& store, const std::string& serial, const RecordStamp& from,
                                           const RecordStamp& to) {
  StoreRows<HistorySnapshot> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT s.day, %1, s.read_at, s.failed, s.failed_at "
                           "FROM integrator_snapshots s JOIN meters m ON m.id = s.meter_id "
                           "WHERE m.serial = ? AND s.day >= ? AND s.day <= ? ORDER BY s.day")
                .arg(ItemColumns(IntegratorSnapshot::kItemCount)));
  q.addBindValue(QString::fromStdString(serial));
  q.addBindValue(QString::fromStdString(from.DayText()));
  q.addBindValue(QString::fromStdString(to.DayText()));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  constexpr int n = IntegratorSnapshot::kItemCount;
  while (q.next()) {
    HistorySnapshot h;
    h.day = ParseStamp(q.value(0).toString());
    for (int i = 0; i < n; ++i) {
      h.snapshot.items[static_cast<std::size_t>(i)] = NumberOf(q.value(1 + i));
      h.snapshot.ok[static_cast<std::size_t>(i)] = q.value(1 + n + i).toInt() == 1;
    }
    h.readAt = q.value(1 + 2 * n).toString().toStdString();
    h.snapshot.failedExchanges = q.value(2 + 2 * n).toInt();
    h.failedAt = q.value(3 + 2 * n).toString().toStdString();
    out.rows.push_back(h);
  }
  return out;
}

StoreRows<StoredClock> LastMeterClock(ReadingStore& store, const std::string& serial) {
  StoreRows<StoredClock> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT c.meter_clock, c.pc_time, c.ok FROM meter_clocks c JOIN jobs j ON j.id = c.job_id "
                           "JOIN meters m ON m.id = j.meter_id WHERE m.serial = ? ORDER BY j.id DESC LIMIT 1"));
  q.addBindValue(QString::fromStdString(serial));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  if (q.next()) out.rows.push_back(ClockOfRow(q));
  return out;
}

StoreRows<StoredValue> LastIdentification(ReadingStore& store, const std::string& serial) {
  StoreRows<StoredValue> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT v.idx, v.value, v.ok FROM job_values v WHERE v.bank = 0 AND v.job_id = "
                           "(SELECT MAX(j.id) FROM jobs j JOIN meters m ON m.id = j.meter_id "
                           "WHERE m.serial = ? AND j.kind = 'identification') ORDER BY v.idx"));
  q.addBindValue(QString::fromStdString(serial));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  while (q.next())
    out.rows.push_back({ValueBank::Parameter, q.value(0).toInt(), NumberOf(q.value(1)), q.value(2).toInt() == 1});
  return out;
}

}  // namespace talvik

namespace talvik {

StoreRows<IdentificationRecord> StoredIdentifications(ReadingStore& store, const std::string& serial,
                                                    const std::string& from, const std::string& to) {
  StoreRows<IdentificationRecord> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  // The six of kFormatParameters, and 0 and 3 beside them.
  const QString wanted = QStringLiteral("(0, 3, 9, 10, 20, 30, 40, 111)");
  const QString format = QStringLiteral("(9, 10, 20, 30, 40, 111)");
  q.prepare(QStringLiteral(
                "SELECT j.id, j.ended_at, v.idx, v.value, v.ok FROM jobs j JOIN meters m ON m.id = j.meter_id "
                "JOIN job_values v ON v.job_id = j.id AND v.bank = 0 AND v.idx IN %1 "
                "WHERE m.serial = ? AND j.kind = 'identification' AND ((j.ended_at > ? AND j.ended_at <= ?) OR "
                "j.id = (SELECT j2.id FROM jobs j2 WHERE j2.meter_id = m.id AND j2.kind = 'identification' "
                "AND j2.ended_at <= ? AND (SELECT COUNT(*) FROM job_values v2 WHERE v2.job_id = j2.id "
                "AND v2.bank = 0 AND v2.ok = 1 AND v2.idx IN %2) = %3 "
                "ORDER BY j2.ended_at DESC, j2.id DESC LIMIT 1) OR "
                "j.id = (SELECT j3.id FROM jobs j3 WHERE j3.meter_id = m.id AND j3.kind = 'identification' "
                "AND j3.ended_at > ? AND (SELECT COUNT(*) FROM job_values v3 WHERE v3.job_id = j3.id "
                "AND v3.bank = 0 AND v3.ok = 1 AND v3.idx IN %2) = %3 "
                "ORDER BY j3.ended_at, j3.id LIMIT 1)) ORDER BY j.ended_at, j.id, v.idx")
                .arg(wanted, format)
                .arg(kFormatParameters.size()));
  q.addBindValue(QString::fromStdString(serial));
  q.addBindValue(QString::fromStdString(from));
  q.addBindValue(QString::fromStdString(to));
  q.addBindValue(QString::fromStdString(from));
  q.addBindValue(QString::fromStdString(to));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  qlonglong job = -1;
  while (q.next()) {
    if (q.value(0).toLongLong() != job) {
      job = q.value(0).toLongLong();
      out.rows.push_back({q.value(1).toString().toStdString(), {}});
    }
    out.rows.back().parameters.push_back({q.value(2).toInt(), NumberOf(q.value(3)), q.value(4).toInt() == 1});
  }
  return out;
}

StoreRows<StoredClock> MeterClocksBetween(ReadingStore& store, const std::string& serial, const std::string& from,
                                          const std::string& to) {
  StoreRows<StoredClock> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT c.meter_clock, c.pc_time, c.ok FROM meter_clocks c JOIN jobs j ON j.id = c.job_id "
                           "JOIN meters m ON m.id = j.meter_id WHERE m.serial = ? AND c.pc_time >= ? "
                           "AND c.pc_time <= ? ORDER BY c.pc_time, j.id"));
  q.addBindValue(QString::fromStdString(serial));
  q.addBindValue(QString::fromStdString(from));
  q.addBindValue(QString::fromStdString(to));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  while (q.next()) out.rows.push_back(ClockOfRow(q));
  return out;
}

StoreRows<std::string> LastCleanJob(ReadingStore& store, const std::string& serial) {
  StoreRows<std::string> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT MAX(j.ended_at) FROM jobs j JOIN meters m ON m.id = j.meter_id "
                           "WHERE m.serial = ? AND j.failures = 0"));
  q.addBindValue(QString::fromStdString(serial));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  if (q.next() && !q.value(0).isNull()) out.rows.push_back(q.value(0).toString().toStdString());
  return out;
}

}  // namespace talvik
