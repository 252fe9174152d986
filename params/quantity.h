#pragma once
// What the current-values and clock jobs show, named by what the meter
// measures: channel, quantity or counter. The window maps each to its label
// in one table; the jobs never know a label.
namespace talvik {

enum class Quantity : int {
  Flow1, Flow2, Flow3, Flow4,                       // G, м3/час
  Temperature1, Temperature2, Temperature3, Temperature4,
  Pressure1, Pressure2, Pressure3, Pressure4,
  Density1, Density2, Density3, Density4,           // П, кг/м3
  Enthalpy1, Enthalpy2, Enthalpy3, Enthalpy4,       // Э, кДж/кг
  MassFlow1, MassFlow2, MassFlow3, MassFlow4,       // m, т/час
  Mass1, Mass2, Mass3, Mass4,                       // M, т (counters)
  HeatPower1, Heat1, WorkTime1,                     // W1, Q1, В1 of heat system 1
  HeatPower2, Heat2, WorkTime2,                     // W2, Q2, В2 of heat system 2
  Abnormal1, Abnormal2, Abnormal3, Abnormal4,       // НС1..НС4
  ClockDate, ClockTime,                             // the meter's clock
  MainsTime,                                        // Tс, hours on mains
  Count
};

inline constexpr int kQuantityCount = static_cast<int>(Quantity::Count);

// The n-th (0-based) quantity of a run of four channels starting at `first`.
constexpr Quantity ChannelQuantity(Quantity first, int channel) {
  return static_cast<Quantity>(static_cast<int>(first) + channel);
}

}  // namespace talvik
