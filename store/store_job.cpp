/*
 * Routes a job's readings to a callback or a store, as the constructor used decides, and builds
 * the texts that go with them.
 */
#include "store_job.h"

namespace talvik {

JobStore::JobStore(const StoreChoice& choice) : refusal_(choice.error) {
  if (choice.location) store_ = std::make_unique<ReadingStore>(*choice.location);
}

JobStore::JobStore(std::function<void(JobReadings)> keep) : keep_(std::move(keep)) {}

QString JobStore::Record(StoredJob job, const TalvarcState& state, const JobCircumstances& when) {
  if (job == StoredJob::None) return {};
  return Write(CollectJobReadings(job, state, when));
}

QString JobStore::Write(const JobReadings& readings) {
  if (readings.job == StoredJob::None) return {};
  // Empty here means handed over, not yet stored; a later write's failure has to be reported by
  // the callback's owner.
  if (keep_) {
    keep_(readings);
    return {};
  }
  if (!store_) return refusal_;
  return store_->Write(readings);
}

std::string NotStoredSuffix(const QString& reason) { return "; " + NotStoredText(reason).toStdString(); }

std::string LineText(const std::string& phone, unsigned port, const std::string& device) {
  // Phone wins over device, device over port: both empty with port 3 gives "COM3".
  if (!phone.empty()) return "GSM " + phone;
  if (!device.empty()) return device;
  return "COM" + std::to_string(port);
}

std::string NodeNameOfPhone(const NodeDirectory& nodes, const std::string& phone) {
  // An empty phone would otherwise match the first node without one.
  if (phone.empty()) return {};
  for (int n = 1; n <= nodes.count; ++n)
    if (nodes.phones[static_cast<std::size_t>(n)] == phone) return nodes.names[static_cast<std::size_t>(n)];
  return {};
}

}  // namespace talvik
