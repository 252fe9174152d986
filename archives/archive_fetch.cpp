#include "archive_fetch.h"

namespace talvik {

void FetchIntegratorSnapshot(MeterLink& link, MeterStamp stamp, std::uint16_t slot, ArchiveStore& store) {
  IntegratorSnapshot& snapshot = store.snapshots.at(slot);
  const auto k = static_cast<std::uint8_t>(ArchiveKind::Integrators);
  for (std::uint8_t item = 0; item < IntegratorSnapshot::kItemCount; ++item) {
    snapshot.items[item] = static_cast<double>(ReadIntegrator(link, item, k, stamp));
  }
}

}  // namespace talvik
