/*
 * Stores what a job shows, keeping progress and status both as latest value and as history.
 */
#include "headless_host.h"

namespace talvik {

void HeadlessHost::ProcessMessages() {
  // Counted first, so the hook already sees its own pump.
  ++pumps;
  if (onPump) onPump();
}

void HeadlessHost::SetProgress(int percent) {
  progress = percent;
  progressHistory.push_back(percent);
}

void HeadlessHost::SetJobStatus(const std::string& text) {
  jobStatus = text;
  statusHistory.push_back(text);
}

void HeadlessHost::AppendDebugLine(const std::string& text) { debugLines.push_back(text); }

}  // namespace talvik
