// Which identification a stored month is read with: only one whose six
// format parameters all read; the latest at or before the period's end; a
// good one inside the period that differs from the one before is a change.
#include <gtest/gtest.h>

#include "meter_format.h"

namespace talvik {
namespace {

// An identification with parameter 20 (channel 2's maximum flow) and 9 as given.
IdentificationRecord Identification(const char* at, double gmax2, double unit = 1, bool unitOk = true) {
  IdentificationRecord r{at, {}};
  for (auto [index, value] : {std::pair{0, 40123.0}, {3, 15.0}, {9, unit}, {10, 50.0}, {20, gmax2}, {30, 20.0}, {40, 20.0},
                              {111, 0.0}})
    r.parameters.push_back({index, value, index != 9 || unitOk});
  return r;
}

constexpr int kM2Slot = 13;

TEST(MeterFormatTest, TheLatestGoodIdentificationAtOrBeforeTheEndWithTheChangesInside) {
  const std::vector<IdentificationRecord> reads{
      Identification("2023-01-10 08:00:00", 50),
      // A failed energy unit reads as about 2.4e-38: it would turn Gcal into GJ.
      Identification("2023-02-05 08:00:00", 50, 2.4e-38, false),
      Identification("2023-02-14 10:00:00", 5000),
      Identification("2023-03-02 08:00:00", 5000, 0),  // reconfigured after February
  };
  EXPECT_FALSE(GoodIdentification(reads[1]));
  EXPECT_TRUE(GoodIdentification(reads[2]));

  const FormatChoice january = ChooseFormat(reads, "2023-01-01 00:00:00", "2023-01-31 23:59:59");
  ASSERT_TRUE(january.format);
  EXPECT_EQ(january.format->at, "2023-01-10 08:00:00");
  EXPECT_EQ(january.format->unit.text, "Гкал");
  EXPECT_EQ(january.format->format.slots[kM2Slot].decimals, 3);  // 50 exceeds 10 only
  EXPECT_EQ(january.format->reportingDay, 15);
  EXPECT_TRUE(january.changes.empty());

  // February: the failed one is passed over; the good one of the 14th changed channel 2.
  const FormatChoice february = ChooseFormat(reads, "2023-02-01 00:00:00", "2023-02-28 23:59:59");
  ASSERT_TRUE(february.format);
  EXPECT_EQ(february.format->at, "2023-02-14 10:00:00");
  EXPECT_EQ(february.format->unit.text, "Гкал");
  EXPECT_EQ(february.format->format.slots[kM2Slot].decimals, 1);  // 5000 exceeds 10, 100 and 1000
  ASSERT_EQ(february.changes.size(), 1u);
  EXPECT_EQ(february.changes[0].at, "2023-02-14 10:00:00");
  EXPECT_EQ(february.changes[0].what, "параметр 20: 50 → 5000");

  // A good one, then only a failed one inside the month: the good one stays.
  const FormatChoice failedAfter = ChooseFormat({reads[0], reads[1]}, "2023-02-01 00:00:00", "2023-02-28 23:59:59");
  ASSERT_TRUE(failedAfter.format);
  EXPECT_EQ(failedAfter.format->at, "2023-01-10 08:00:00");
  EXPECT_TRUE(failedAfter.changes.empty());

  // March sees the unit change of the 2nd: GJ from then on.
  const FormatChoice march = ChooseFormat(reads, "2023-03-01 00:00:00", "2023-03-31 23:59:59");
  ASSERT_TRUE(march.format);
  EXPECT_EQ(march.format->unit.text, " Гдж");
  ASSERT_EQ(march.changes.size(), 1u);
  EXPECT_EQ(march.changes[0].what, "параметр 9: 1 → 0");

  // A meter first identified after the month is read with that one, and it says so.
  const FormatChoice before = ChooseFormat(reads, "2022-12-01 00:00:00", "2022-12-31 23:59:59");
  ASSERT_TRUE(before.format);
  EXPECT_TRUE(before.afterPeriod);
  EXPECT_EQ(before.format->at, "2023-01-10 08:00:00");
  EXPECT_FALSE(february.afterPeriod);

  // Nothing good at all.
  EXPECT_FALSE(ChooseFormat({reads[1]}, "2023-02-01 00:00:00", "2023-02-28 23:59:59").format);
  // A missing parameter is not a good read either.
  IdentificationRecord short_ = reads[0];
  short_.parameters.pop_back();
  EXPECT_FALSE(GoodIdentification(short_));
}

}  // namespace
}  // namespace talvik
