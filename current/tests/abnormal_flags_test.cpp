/*
 * Checks how the abnormal-situation word becomes text, both per channel group and as one run of
 * labels. A table of words drives the parameterized test, which compares all four groups and the
 * full text for each word. Two plain tests cover what such samples cannot: the alphabet of the
 * prefix letters and the completeness of the bit table.
 */
#include "abnormal_flags.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "cp1251.h"

namespace talvik {
namespace {

struct AbnormalCase {
  const char* name;
  std::uint32_t word;
  std::array<const char*, 4> groups;  // UTF-8
  const char* full;
};

constexpr std::uint32_t Bit(int n) { return std::uint32_t{1} << n; }

// The last word has bits 0, 8, 16 and 24 set, which belong to groups 1 and 3 only. The single-bit
// words 6, 15, 30 and 31 must leave no trace in either text.
const AbnormalCase kCases[] = {
    {"zero", 0, {"НС1: ", "НС2: ", "НС3: ", "НС4: "}, ""},
    {"bits0and12_T_before_G", Bit(0) | Bit(12), {"НС1: T1<  G1<  ", "НС2: ", "НС3: ", "НС4: "}, "T1<  G1<  "},
    {"only15", Bit(15), {"НС1: ", "НС2: ", "НС3: ", "НС4: "}, ""},
    {"only6", Bit(6), {"НС1: ", "НС2: ", "НС3: ", "НС4: "}, ""},
    {"only30", Bit(30), {"НС1: ", "НС2: ", "НС3: ", "НС4: "}, ""},
    {"only31", Bit(31), {"НС1: ", "НС2: ", "НС3: ", "НС4: "}, ""},
    {"only28", Bit(28), {"НС1: ", "НС2: T2>  ", "НС3: ", "НС4: "}, "T2>  "},
    {"only29", Bit(29), {"НС1: ", "НС2: ", "НС3: G3<  ", "НС4: "}, "G3<  "},
    {"group4_P_before_G", Bit(9) | Bit(27), {"НС1: ", "НС2: ", "НС3: ", "НС4: P4>  G4<  "}, "P4>  G4<  "},
    {"fill_0x01", 16843009u, {"НС1: G1<  ", "НС2: ", "НС3: T3<  P3<  G3o  ", "НС4: "}, "G1<  T3<  P3<  G3o  "},
};

// GoogleTest finds this by argument lookup and prints the name in messages instead of the raw
// bytes.
void PrintTo(const AbnormalCase& c, std::ostream* os) { *os << c.name; }

class AbnormalTextTest : public ::testing::TestWithParam<AbnormalCase> {};

TEST_P(AbnormalTextTest, GroupAndFullTexts) {
  const AbnormalCase& c = GetParam();
  for (int g = 1; g <= 4; ++g) {
    EXPECT_EQ(AbnormalGroupText(c.word, g), c.groups[static_cast<std::size_t>(g - 1)]) << "group " << g;
  }
  EXPECT_EQ(AbnormalFullText(c.word), c.full);
}

INSTANTIATE_TEST_SUITE_P(Words, AbnormalTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AbnormalCase>& info) { return info.param.name; });

TEST(AbnormalFlagsTest, PrefixIsCyrillicInCp1251) {
  // Н = 0xCD, С = 0xD1 in code page 1251.
  EXPECT_EQ(Cp1251(AbnormalGroupText(0, 3)), "\xCD\xD1" "3: ");
}

TEST(AbnormalFlagsTest, TwentyEightDistinctBitsLeavingOut6_15_30_31) {
  // Collects the bits met so far; a repeated bit fails at once, and the final comparison catches a
  // missing one.
  std::uint32_t seen = 0;
  for (const AbnormalFlag& f : AbnormalFlags::kEntries) {
    EXPECT_EQ(seen & Bit(f.bit), 0u) << "bit " << f.bit << " twice";
    seen |= Bit(f.bit);
  }
  EXPECT_EQ(seen, ~(Bit(6) | Bit(15) | Bit(30) | Bit(31)));
}

}  // namespace
}  // namespace talvik
