#pragma once
// Reading one archive record or one integrator snapshot item by item.
// A failed exchange stores what the response buffer holds, like any answer.
#include <algorithm>
#include <array>
#include <cstdint>

#include "archive_store.h"
#include "exchange.h"
#include "meter_link.h"

namespace talvik {

// Items that the meter counts in whole 1/10000 hours: read as integers.
inline constexpr std::array<std::uint8_t, 3> kArchiveIntegerItems{5, 7, 8};
inline constexpr std::uint8_t kArchiveWordItem = 17;

// Exchanges of one record fetch with its word, and of one snapshot.
inline constexpr int kRecordExchanges = ArchiveRecord::kItemCount + static_cast<int>(kArchiveIntegerItems.size()) + 1;
inline constexpr int kSnapshotExchanges = IntegratorSnapshot::kItemCount;

constexpr bool IsArchiveIntegerItem(int item) {
  return std::ranges::find(kArchiveIntegerItems, item) != kArchiveIntegerItems.end();
}

// Reads items 0..16 as reals (the real answers of 5, 7, 8 are dropped), then
// 5, 7, 8 as integers and, when withWord, the word 17, into store slot
// `slot`. onExchange(ordinal) runs after each exchange, ordinal 0..20 in
// that order. A template so that a lambda costs no allocation.
template <typename OnExchange>
void FetchArchiveRecord(MeterLink& link, ArchiveKind kind, MeterStamp stamp, std::uint16_t slot, bool withWord,
                        ArchiveStore& store, OnExchange&& onExchange) {
  ArchiveRecord& record = store.records.at(slot);
  const auto k = static_cast<std::uint8_t>(kind);
  int ordinal = 0;
  record.failedExchanges = 0;
  for (std::uint8_t item = 0; item < ArchiveRecord::kItemCount; ++item) {
    const Reading<double> r = ReadArchiveReal(link, item, k, stamp);
    if (!IsArchiveIntegerItem(item)) {
      record.items[item] = r.value;
      record.ok[item] = r.ok;
    }
    if (!r.ok) ++record.failedExchanges;
    onExchange(ordinal++);
  }
  for (std::uint8_t item : kArchiveIntegerItems) {
    const Reading<std::uint32_t> r = ReadArchiveInteger(link, item, k, stamp);
    record.items[item] = static_cast<double>(r.value);
    record.ok[item] = r.ok;
    if (!r.ok) ++record.failedExchanges;
    onExchange(ordinal++);
  }
  if (withWord) {
    const Reading<std::uint32_t> r = ReadArchiveInteger(link, kArchiveWordItem, k, stamp);
    record.word = r.value;
    record.wordOk = r.ok;
    if (!r.ok) ++record.failedExchanges;
    onExchange(ordinal++);
  }
}

inline void FetchArchiveRecord(MeterLink& link, ArchiveKind kind, MeterStamp stamp, std::uint16_t slot,
                               bool withWord, ArchiveStore& store) {
  FetchArchiveRecord(link, kind, stamp, slot, withWord, store, [](int) {});
}

// ReadIntegrator, kind 3, items 0..8 into snapshot slot `slot`.
void FetchIntegratorSnapshot(MeterLink& link, MeterStamp stamp, std::uint16_t slot, ArchiveStore& store);

}  // namespace talvik
