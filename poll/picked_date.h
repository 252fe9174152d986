#pragma once
// The date the window's picker would hold for an archive of a month, as a
// node's session gives its archive jobs.
#include "calendar.h"

namespace talvik::poll {

// The PC's today inside the current month, else the month's first day. Only
// the daily job looks at the day, and only in the current month.
PcDateTime PickedForMonth(const PcDateTime& month, const PcDateTime& now);

}  // namespace talvik::poll
