/*
 * Reads a meter's latest current values and its list of jobs from the store. Both functions open
 * the store for reading, select by the meter's id and return rows together with an error text. An
 * empty error with no rows means that nothing is stored.
 */
#include "meter_activity.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

#include "store_error_text.h"

namespace talvik {

namespace {
double NumberOf(const QVariant& v) { return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble(); }
}  // namespace

StoreRows<StoredCurrent> LastCurrentValues(ReadingStore& store, const StoredMeter& meter) {
  StoreRows<StoredCurrent> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  // The highest job id marks the last job stored, whatever the PC clock said at the time.
  q.prepare(QStringLiteral("SELECT j.id, j.ended_at FROM jobs j "
                           "WHERE j.meter_id = ? AND j.kind = 'current' ORDER BY j.id DESC LIMIT 1"));
  q.addBindValue(static_cast<qlonglong>(meter.id));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  if (!q.next()) return out;
  StoredCurrent current;
  // Both columns are taken out before q is prepared again, which drops the current row.
  const QVariant job = q.value(0);
  current.endedAt = q.value(1).toString().toStdString();
  q.prepare(QStringLiteral("SELECT bank, idx, value, ok FROM job_values WHERE job_id = ? AND bank IN (1, 2) "
                           "ORDER BY bank, idx"));
  q.addBindValue(job);
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  // The query admits banks 1 and 2 alone, so whatever is not 1 is a counter.
  while (q.next())
    current.values.push_back({q.value(0).toInt() == 1 ? ValueBank::Current : ValueBank::Counter, q.value(1).toInt(),
                              NumberOf(q.value(2)), q.value(3).toInt() == 1});
  out.rows.push_back(std::move(current));
  return out;
}

// The jobs come with their failure counts, so a job with failed exchanges is listed like the
// others.
StoreRows<StoredJobEntry> MeterJobs(ReadingStore& store, const StoredMeter& meter, int limit) {
  StoreRows<StoredJobEntry> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT j.kind, j.started_at, j.ended_at, j.line, j.node_name, j.picked, j.failures "
                           "FROM jobs j WHERE j.meter_id = ? "
                           "ORDER BY j.id DESC LIMIT ?"));
  q.addBindValue(static_cast<qlonglong>(meter.id));
  q.addBindValue(limit);
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  while (q.next())
    out.rows.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                        q.value(2).toString().toStdString(), q.value(3).toString().toStdString(),
                        q.value(4).toString().toStdString(), q.value(5).toString().toStdString(), q.value(6).toInt()});
  return out;
}

}  // namespace talvik
