#pragma once
// Divisors that turn a raw accumulated counter into the unit shown: a column
// with d decimals divides by ten to the power d - 1.
#include <array>

namespace talvik {

struct CounterDivisor {
  std::array<double, 5> divisors{0.1, 1.0, 10.0, 100.0, 1000.0};
  // Decimals 0..4; outside that range the nearest end is used.
  double Lookup(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    return divisors[static_cast<std::size_t>(decimals)];
  }
};

}  // namespace talvik
