/*
 * Sets the sampling limit before running ANALYZE, which obeys the limit in force on its
 * connection; for other drivers it returns at once.
 */
#include "query_statistics.h"

#include <QSqlError>
#include <QSqlQuery>

#include "store_error_text.h"

namespace talvik {

QString RefreshQueryStatistics(ReadingStore& store) {
  if (store.Location().driver != StoreDriver::Sqlite) return {};
  QSqlQuery q(store.Database());
  if (!q.exec(QStringLiteral("PRAGMA analysis_limit = %1").arg(kStatisticsSample)) ||
      !q.exec(QStringLiteral("ANALYZE")))
    return StoreErrorText(q.lastError(), store.Location().driver);
  return {};
}

}  // namespace talvik
