/*
 * Reads the integrator items of one stamp into a store slot, keeping each value beside the success
 * of its exchange.
 */
#include "archive_fetch.h"

namespace talvik {

void FetchIntegratorSnapshot(MeterLink& link, MeterStamp stamp, std::uint16_t slot, ArchiveStore& store) {
  IntegratorSnapshot& snapshot = store.snapshots.at(slot);
  const auto k = static_cast<std::uint8_t>(ArchiveKind::Integrators);
  // The slot may still hold the count of an earlier fetch.
  snapshot.failedExchanges = 0;
  for (std::uint8_t item = 0; item < IntegratorSnapshot::kItemCount; ++item) {
    const Reading<std::uint32_t> r = ReadIntegrator(link, item, k, stamp);
    snapshot.items[item] = static_cast<double>(r.value);
    snapshot.ok[item] = r.ok;
    if (!r.ok) ++snapshot.failedExchanges;
  }
}

}  // namespace talvik
