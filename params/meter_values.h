#pragma once
// Everything read from the meter, in three banks of 256 doubles, and the
// energy unit text chosen by the identification.
#include <array>
#include <string>

#include "exchange.h"

namespace talvik {

struct MeterValueTable {
  static constexpr int kParameterBase = 0;
  static constexpr int kCurrentBase = 256;
  static constexpr int kCounterBase = 512;
  std::array<double, 768> entries{};  // all 0.0 at start-up, never cleared
  // Whether the exchange that last wrote each entry succeeded; false until read.
  std::array<bool, 768> ok{};
  // The meter's clock as the current-values job last read it.
  ClockReading clock;

  void StoreParameter(int i, Reading<double> r) { Store(kParameterBase + i, r); }
  void StoreCurrent(int i, Reading<double> r) { Store(kCurrentBase + i, r); }
  void StoreCounter(int i, Reading<double> r) { Store(kCounterBase + i, r); }
  void Store(int entry, Reading<double> r) {
    entries[static_cast<std::size_t>(entry)] = r.value;
    ok[static_cast<std::size_t>(entry)] = r.ok;
  }

  // How many of `count` entries from `first` on were last written by an
  // exchange that used up its attempts (or were never read).
  int FailedEntries(int first, int count) const {
    int n = 0;
    for (int e = first; e < first + count; ++e) n += ok[static_cast<std::size_t>(e)] ? 0 : 1;
    return n;
  }

  double& Parameter(int i) { return entries[static_cast<std::size_t>(kParameterBase + i)]; }
  double& Current(int i) { return entries[static_cast<std::size_t>(kCurrentBase + i)]; }
  double& Counter(int i) { return entries[static_cast<std::size_t>(kCounterBase + i)]; }
  double Parameter(int i) const { return entries[static_cast<std::size_t>(kParameterBase + i)]; }
  double Current(int i) const { return entries[static_cast<std::size_t>(kCurrentBase + i)]; }
  double Counter(int i) const { return entries[static_cast<std::size_t>(kCounterBase + i)]; }
};

// " Гдж" or "Гкал"; empty until the first identification.
struct EnergyUnit {
  std::string text;
};

}  // namespace talvik
