#pragma once
// What the archive jobs read out of the meter: interval records and the
// integrator snapshots, 256 slots of each, kept for the whole run.
#include <array>
#include <cstdint>

namespace talvik {

// Request byte 4 of every archive exchange.
enum class ArchiveKind : std::uint8_t { Hourly = 0, Daily = 1, Monthly = 2, Integrators = 3 };

// One archived interval. items[i] is the meter's item i: 0-3 M1-M4 (or
// G1-G4), 4 W1, 5 B1, 6 W2, 7 B2, 8 Tc, 9-12 T1-T4, 13-16 P1-P4. Items 5, 7
// and 8 are the integer reads (1/10000 hour), held exactly.
// ok[i] tells whether the exchange that gave items[i] succeeded (for 5, 7
// and 8 the integer read); failedExchanges counts every exchange of the
// last fetch that used up its attempts, the dropped real reads included.
struct ArchiveRecord {
  static constexpr int kItemCount = 17;
  std::array<double, kItemCount> items{};
  std::uint32_t word = 0;  // item 17, abnormal-situation bits as AbnormalFlags
  std::array<bool, kItemCount> ok{};
  bool wordOk = false;
  int failedExchanges = 0;
};

// The nine counters at 23:59:59 of a day: 0-3 M1-M4, 4 Q1, 5 B1, 6 Q2,
// 7 B2, 8 Tc, raw counts.
struct IntegratorSnapshot {
  static constexpr int kItemCount = 9;
  std::array<double, kItemCount> items{};
  std::array<bool, kItemCount> ok{};
  int failedExchanges = 0;
};

// Starts all zero and is never cleared: a slot keeps its last fetch.
struct ArchiveStore {
  static constexpr int kSlotCount = 256;
  std::array<ArchiveRecord, kSlotCount> records{};
  std::array<IntegratorSnapshot, kSlotCount> snapshots{};
  // The 24 hour records as the last hourly protocol printed them: its day
  // record then takes the slot of its day number, one of the hours.
  static constexpr int kHourCount = 24;
  std::array<ArchiveRecord, kHourCount> printedHours{};
  // The end snapshot as the last daily protocol printed it: the start
  // snapshot may then take its slot.
  IntegratorSnapshot printedEnd{};
};

}  // namespace talvik
