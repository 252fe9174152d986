/*
 * Keeps the table of format changes in step with the stored identifications, by two routes.
 * NoteFormatChange handles one new job inside its transaction: it reads the job's values back,
 * compares them with the latest change before it and then looks at the next good job after it.
 * FillFormatChangesSql finds the changes of all meters in one statement, and RefillFormatChanges
 * empties the table and runs it. Both routes must agree on what a good identification is and on
 * when two of them differ, so a change to one belongs in the other too.
 */
#include "format_changes.h"

#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

#include "job_readings.h"
#include "store_error_text.h"

namespace talvik {

namespace {

// Gives text such as "(0, 3, 9)" to be pasted into SQL, because one placeholder cannot stand for a
// whole IN list. Only numbers from fixed arrays go in.
template <std::size_t N>
QString List(const std::array<std::uint8_t, N>& items) {
  QStringList text;
  for (std::uint8_t i : items) text << QString::number(i);
  return QStringLiteral("(%1)").arg(text.join(QStringLiteral(", ")));
}

// One stored read of a job's parameter, as the database gives it back.
struct Read {
  int index = 0;
  bool null = true;  // a value that is not a number is stored as NULL
  double value = 0.0;
  int ok = 0;
  // Two NULLs are equal whatever number stands beside them, while NULL and 0.0 differ. Numbers are
  // compared exactly, as both sides come from the same column.
  bool operator==(const Read& o) const {
    return index == o.index && null == o.null && (null || value == o.value) && ok == o.ok;
  }
};

// The order by idx lets two results be compared element by element; a read missing from one job
// makes the lengths differ, which counts as another format. No value means the query failed, an
// empty list that the job has no such reads.
std::optional<std::vector<Read>> ReadsOf(QSqlQuery& q, qlonglong job) {
  q.prepare(QStringLiteral("SELECT idx, value, ok FROM job_values WHERE job_id = ? AND bank = 0 AND idx IN %1 "
                           "ORDER BY idx")
                .arg(FormatReadsList()));
  q.addBindValue(job);
  if (!q.exec()) return std::nullopt;
  std::vector<Read> reads;
  while (q.next())
    reads.push_back({q.value(0).toInt(), q.value(1).isNull(), q.value(1).toDouble(), q.value(2).toInt()});
  q.finish();
  return reads;
}

// A parameter without a row counts as badly read. The other entries of kFormatReads may have
// failed; they matter only in the comparison.
bool Good(const std::vector<Read>& reads) {
  for (std::uint8_t p : kFormatParameters) {
    bool found = false;
    for (const Read& r : reads) found = found || (r.index == p && r.ok == 1);
    if (!found) return false;
  }
  return true;
}

// The good-identification test of a job aliased `alias`, as SQL.
QString GoodSql(const char* alias) {
  // The count reaches the full number only if each parameter has one row that was read ok, the
  // same test as Good makes.
  return QStringLiteral("(SELECT COUNT(*) FROM job_values g WHERE g.job_id = %1.id AND g.bank = 0 AND g.ok = 1 AND "
                        "g.idx IN %2) = %3")
      .arg(QLatin1String(alias), FormatParametersList())
      .arg(kFormatParameters.size());
}

// The job id of the first row of `sql` (bound: meter, ended, ended, job), if any.
std::optional<qlonglong> FirstJob(QSqlQuery& q, const QString& sql, qlonglong meter, qlonglong job,
                                  const QString& ended, bool& failed) {
  q.prepare(sql);
  q.addBindValue(meter);
  q.addBindValue(ended);
  q.addBindValue(ended);
  q.addBindValue(job);
  // Keeps a failed query apart from one without rows: both return nothing, but only the first sets
  // the flag.
  failed = !q.exec();
  if (failed || !q.next()) return std::nullopt;
  const qlonglong id = q.value(0).toLongLong();
  q.finish();
  return id;
}

}  // namespace

QString FormatReadsList() { return List(kFormatReads); }
QString FormatParametersList() { return List(kFormatParameters); }

bool NoteFormatChange(QSqlQuery& q, StoreDriver driver, qlonglong meter, qlonglong job, const QString& ended) {
  const std::optional<std::vector<Read>> mine = ReadsOf(q, job);
  if (!mine) return false;
  // An incomplete identification is never a change, so there is nothing to file and that is a
  // success.
  if (!Good(*mine)) return true;
  // Two writers of one meter's identifications at once would each miss the
  // other's change: the meter's row keeps them one after the other.
  if (driver == StoreDriver::Postgres) {
    // The lock lasts until the transaction ends and must come before the lookup, so that the
    // lookup sees what the other writer filed. SQLite lets in one writer at a time and needs no
    // such lock.
    q.prepare(QStringLiteral("SELECT id FROM meters WHERE id = ? FOR UPDATE"));
    q.addBindValue(meter);
    if (!q.exec()) return false;
    q.finish();
  }
  bool failed = false;
  // Comparing with the last change is enough: the good jobs left out since then read the same.
  // After changes A and B, a job that reads B is skipped and one that reads A is filed again.
  const auto before = FirstJob(q,
                               QStringLiteral("SELECT job_id FROM format_changes WHERE meter_id = ? AND (ended_at < ? "
                                              "OR (ended_at = ? AND job_id < ?)) ORDER BY ended_at DESC, job_id DESC "
                                              "LIMIT 1"),
                               meter, job, ended, failed);
  if (failed) return false;
  if (before) {
    const auto reads = ReadsOf(q, *before);
    if (!reads) return false;
    if (*reads == *mine) return true;  // the format of the change before
  }
  q.prepare(QStringLiteral("INSERT INTO format_changes (job_id, meter_id, ended_at) VALUES (?, ?, ?)"));
  q.addBindValue(job);
  q.addBindValue(meter);
  q.addBindValue(ended);
  if (!q.exec()) return false;
  // A job stored after a later one (another poller's): the good one after
  // it read the format of the change before it, now a change of its own.
  const auto after = FirstJob(q,
                              QStringLiteral("SELECT j.id FROM jobs j WHERE j.meter_id = ? AND j.kind = '%1' AND "
                                             "(j.ended_at > ? OR (j.ended_at = ? AND j.id > ?)) AND %2 "
                                             "ORDER BY j.ended_at, j.id LIMIT 1")
                                  .arg(QLatin1String(StoredJobName(StoredJob::Identification)), GoodSql("j")),
                              meter, job, ended, failed);
  if (failed) return false;
  if (!after) return true;
  // Say jobs 1 and 3 both read A, so only 1 is filed, and then job 2 arrives late with B. Job 2 is
  // filed above and job 3 here, as it now changes B back to A. Where job 3 had a row already, the
  // conflict clause leaves it alone.
  q.prepare(QStringLiteral("INSERT INTO format_changes (job_id, meter_id, ended_at) SELECT id, meter_id, ended_at "
                           "FROM jobs WHERE id = ? ON CONFLICT (job_id) DO NOTHING"));
  q.addBindValue(*after);
  return q.exec();
}

QString FillFormatChangesSql(StoreDriver driver) {
  // A plain <> gives NULL when one side is NULL, and a change between a number and no number would
  // be lost. Each database has its own operator that treats NULL as a value.
  const QString differs = driver == StoreDriver::Postgres ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT");
  QStringList pivot, before, changed;
  // Turns the rows of a job into columns: for each parameter its value and ok mark, the same pair
  // from the good job before, and the test whether either differs. MAX only picks the one row that
  // matches, as the others give NULL.
  for (std::uint8_t p : kFormatReads) {
    pivot << QStringLiteral("MAX(CASE WHEN v.idx = %1 THEN v.value END) AS p%1, "
                            "MAX(CASE WHEN v.idx = %1 THEN v.ok END) AS k%1")
                 .arg(p);
    before << QStringLiteral("LAG(g.p%1) OVER w AS bp%1, LAG(g.k%1) OVER w AS bk%1").arg(p);
    changed << QStringLiteral("x.p%1 %2 x.bp%1 OR x.k%1 %2 x.bk%1").arg(p).arg(differs);
  }
  // From the inside out: one row for each good identification, then its predecessor of the same
  // meter through LAG, then only the first of a meter and those that differ. HAVING drops
  // incomplete jobs before LAG runs, so they never stand as a predecessor.
  return QStringLiteral(
             "INSERT INTO format_changes (job_id, meter_id, ended_at) SELECT x.id, x.meter_id, x.ended_at FROM ("
             "SELECT g.*, LAG(g.id) OVER w AS before_id, %1 FROM ("
             "SELECT j.id, j.meter_id, j.ended_at, %2 FROM jobs j JOIN job_values v ON v.job_id = j.id AND "
             "v.bank = 0 AND v.idx IN %3 WHERE j.kind = '%4' GROUP BY j.id, j.meter_id, j.ended_at "
             "HAVING SUM(CASE WHEN v.idx IN %5 AND v.ok = 1 THEN 1 ELSE 0 END) = %6) g "
             "WINDOW w AS (PARTITION BY g.meter_id ORDER BY g.ended_at, g.id)) x "
             "WHERE x.before_id IS NULL OR %7")
      .arg(before.join(QStringLiteral(", ")), pivot.join(QStringLiteral(", ")), FormatReadsList(),
           QLatin1String(StoredJobName(StoredJob::Identification)), FormatParametersList())
      .arg(kFormatParameters.size())
      .arg(changed.join(QStringLiteral(" OR ")));
}

QString RefillFormatChanges(QSqlDatabase& db, StoreDriver driver) {
  QSqlQuery q(db);
  // The table has to be emptied first, as the filling statement has no conflict clause for jobs
  // already filed.
  if (!q.exec(QStringLiteral("DELETE FROM format_changes")) || !q.exec(FillFormatChangesSql(driver)))
    return StoreErrorText(q.lastError(), driver);
  return {};
}

}  // namespace talvik
