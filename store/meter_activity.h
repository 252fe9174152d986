#pragma once
// What a meter's page shows beside its records: the values and counters of
// its last current-values job, and its jobs, newest first. The meter is
// the store's one meter (its id), never a serial alone: two nodes may hold
// the same serial.
#include <string>
#include <vector>

#include "store_queries.h"

namespace talvik {

// Banks 1 (current values 0..30) and 2 (counters 0..25) of the meter's last
// current-values job, with its PC end time; no rows when none was stored.
struct StoredCurrent {
  std::vector<StoredValue> values;
  std::string endedAt;
};
StoreRows<StoredCurrent> LastCurrentValues(ReadingStore& store, const StoredMeter& meter);

struct StoredJobEntry {
  std::string kind;  // identification, parameters, current, hourly, daily, monthly
  std::string startedAt, endedAt, line, node, picked;
  int failures = 0;
};
// The meter's last `limit` jobs, newest first.
StoreRows<StoredJobEntry> MeterJobs(ReadingStore& store, const StoredMeter& meter, int limit);

}  // namespace talvik
