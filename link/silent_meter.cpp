/*
 * Judges one exchange per BeginJob; the flag drops before onSilent runs.
 */
#include "silent_meter.h"

namespace talvik {

void SilentMeterWatch::ExchangeEnded(bool ok, bool heardBytes) {
  if (!first_) return;
  first_ = false;
  if (!ok && !heardBytes && onSilent) onSilent();
}

}  // namespace talvik
