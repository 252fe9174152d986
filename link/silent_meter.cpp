/*
 * Words the operator's messages and turns each exchange's outcome into callbacks, from state that
 * BeginJob resets for every job.
 */
#include "silent_meter.h"

#include <cstdio>

namespace talvik {

std::string LineGoneSilentText(const std::string& line) {
  char text[256];
  std::snprintf(text, sizeof text, kLineGoneSilentFormat, line.c_str());
  return text;
}

std::string SlowMeterText(std::int32_t latenessMs) {
  // Rounds to the nearest tenth: 1250 ms gives 13, shown as "1,3".
  const std::int32_t tenths = (latenessMs + 50) / 100;
  const std::string seconds = std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
  char text[160];
  std::snprintf(text, sizeof text, kSlowMeterFormat, seconds.c_str());
  return text;
}

void SilentMeterWatch::ExchangeEnded(bool ok, bool heardBytes) {
  const bool first = first_;
  first_ = false;
  if (first && !ok && !heardBytes && onSilent) onSilent();
  if (ok) answered_ = true;
  if (heardBytes || !answered_) {
    silentRun_ = 0;
    return;
  }
  // Equality, not >=, so a longer silence calls back once; any byte heard restarts the count.
  if (++silentRun_ == kSilentExchangesToGiveUp && onGoneSilent) onGoneSilent();
}

void SilentMeterWatch::LineSlow(std::int32_t latenessMs) {
  if (onSlow) onSlow(latenessMs);
}

}  // namespace talvik
