#pragma once
// Width and decimals for printing each current-value quantity, derived from
// the maximum flows of the four channels (parameters 10, 20, 30, 40).
#include <array>
#include <cstdint>

#include "meter_values.h"

namespace talvik {

struct ColumnSlot {
  std::int32_t width = 0;
  std::int32_t decimals = 0;
};

struct ColumnFormat {
  // Slot k formats the quantity of current-value entry 256 + k.
  std::array<ColumnSlot, 18> slots{};
};

// Decimals of one flow channel: 4 minus the thresholds 10, 100, 1000, 10000
// that its maximum flow strictly exceeds (NaN and negatives give 4).
int FlowChannelDecimals(double maxFlow);
void ComputeColumnFormat(const MeterValueTable& values, ColumnFormat& format);

}  // namespace talvik
