#pragma once
// The planner's statistics of a SQLite store. Without them SQLite walks the
// whole key of archive_records (every hour of every meter) for a query of
// one kind over all meters, instead of seeking each meter's few rows: on a
// year of 2,000 meters a month's daily records take seconds, not
// milliseconds. A sampled ANALYZE (a few hundred rows an index) takes a
// fraction of a second on any size of store. PostgreSQL gathers its own
// (autovacuum), so nothing is done there.
#include <QString>

#include "reading_store.h"

namespace talvik {

// Rows sampled per index.
inline constexpr int kStatisticsSample = 400;

// Gathers them anew on the store's connection (opened for writing); the
// Russian error, or empty.
QString RefreshQueryStatistics(ReadingStore& store);

}  // namespace talvik
