/*
 * Takes the time for a line straight from PcNow(), keeping none.
 */
#include "quiet_host.h"

#include "pc_date_time.h"

namespace talvik::poll {

PcDateTime QuietHost::Now() { return PcNow(); }

}  // namespace talvik::poll
