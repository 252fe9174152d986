#pragma once
// The one call a job's runner makes after a job that ended normally (its
// report written and flushed): what the job read goes into the store. A
// store that cannot be written costs nothing else: the runner appends
// NotStoredSuffix to the job's status, and the next job tries again.
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "job_readings.h"
#include "node_directory.h"
#include "reading_store.h"
#include "talvarc_state.h"

namespace talvik {

// The store a program's jobs write to, or why there is none (a URL that
// was refused): then every job says so.
class JobStore {
 public:
  explicit JobStore(const StoreChoice& choice);
  // Keeps each job's readings for a later write of the whole node (a
  // poller stores a node in one transaction at its end).
  explicit JobStore(std::function<void(JobReadings)> keep);
  // The readings of a job that ended normally. Returns the reason they were
  // not stored, empty when they were (or the job stores nothing).
  QString Record(StoredJob job, const TalvarcState& state, const JobCircumstances& when);
  // The same for readings collected already (the window collects them on its
  // thread and writes them on the store's).
  QString Write(const JobReadings& readings);

 private:
  std::unique_ptr<ReadingStore> store_;
  QString refusal_;
  std::function<void(JobReadings)> keep_;
};

// "; в базу не записано: <reason>", appended to the job's end status.
std::string NotStoredSuffix(const QString& reason);

// The line a job ran over: "GSM <phone>" for a call, else the COM port or
// the device the command line named.
std::string LineText(const std::string& phone, unsigned port, const std::string& device);
// The directory's name of the node with this phone, or empty.
std::string NodeNameOfPhone(const NodeDirectory& nodes, const std::string& phone);

}  // namespace talvik
