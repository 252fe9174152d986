#pragma once
// What a test of the program itself stands on, named once: talvarc-cli as a
// process with its output, a $TALVIK_HOME of its own, the simulated meter,
// and a test's deadline for one run of the program.
#include "cli_process.h"
#include "metersim_process.h"
#include "talvik_home.h"

namespace talvik::cli::testing {

using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;

// One run of the program against one simulated meter, at most.
inline constexpr int kOneRunDeadlineMs = 60000;

}  // namespace talvik::cli::testing
