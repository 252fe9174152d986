#pragma once
// What one node's archives showed that a person should look at: the
// abnormal situations of each archive read, with the first record that
// carries one. Collected as each job ends, on the line that read it.
#include <cstdint>
#include <vector>

#include "calendar.h"
#include "job_records.h"
#include "talvarc_state.h"

namespace talvik::poll {

struct AbnormalSeen {
  CliJobKind archive = CliJobKind::Hourly;
  std::uint32_t word = 0;  // every bit set in any record of the archive
  PcDateTime since;        // the first record with a bit set
  int records = 0;         // how many records carry one
};

struct NodeObservations {
  std::vector<AbnormalSeen> abnormal;
};

// Adds what an archive job's records show; other jobs add nothing. A word
// whose read failed counts as no situation (the failure is told apart).
void ObserveJob(const JobOutcome& outcome, const TalvarcState& state, NodeObservations& seen);

}  // namespace talvik::poll
