/*
 * Derives the print slots from the channels' maximum flows.
 */
#include "column_format.h"

#include "meter_parameters.h"

namespace talvik {

int FlowChannelDecimals(double maxFlow) {
  // A maximum of 250 passes 10 and 100 and ends at 2 decimals; exactly 100 keeps 3.
  int d = 4;
  if (maxFlow > 10) d = 3;
  if (maxFlow > 100) d = 2;
  if (maxFlow > 1000) d = 1;
  if (maxFlow > 10000) d = 0;
  return d;
}

void ComputeColumnFormat(const MeterValueTable& values, ColumnFormat& format) {
  std::array<int, 4> d{};
  for (std::size_t c = 0; c < 4; ++c) d[c] = FlowChannelDecimals(values.Parameter(kMaximumFlowParameters[c]));
  for (std::size_t c = 0; c < 4; ++c) {
    format.slots[c] = {6, d[c]};
    format.slots[4 + c] = {6, 2};
    format.slots[8 + c] = {5, 3};
    format.slots[12 + c] = {6, d[c]};
  }
  // These two slots follow the first two channels, one character wider.
  format.slots[16] = {7, d[0]};
  format.slots[17] = {7, d[1]};
}

}  // namespace talvik
