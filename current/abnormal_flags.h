#pragma once
// The meaning of the meter's 32-bit abnormal-situation word: 28 labelled
// bits in four channel groups, in display order (not bit order). Bits 6, 15,
// 30 and 31 carry no label and never show.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvik {

struct AbnormalFlag {
  int group;               // channel group 1..4
  int bit;                 // bit 0 is the least significant
  std::string_view label;  // five characters, Latin letters only
};

struct AbnormalFlags {
  static constexpr int kGroupCount = 4;
  // Display order: within a group T before P before G, whatever the bits.
  static constexpr std::array<AbnormalFlag, 28> kEntries{{
      {1, 12, "T1<  "}, {1, 13, "T1>  "}, {1, 20, "P1<  "}, {1, 21, "P1>  "},
      {1, 0, "G1<  "},  {1, 1, "G1>  "},  {1, 2, "G1o  "},
      {2, 14, "T2<  "}, {2, 28, "T2>  "}, {2, 22, "P2<  "}, {2, 23, "P2>  "},
      {2, 3, "G2<  "},  {2, 4, "G2>  "},  {2, 5, "G2o  "},
      {3, 16, "T3<  "}, {3, 17, "T3>  "}, {3, 24, "P3<  "}, {3, 25, "P3>  "},
      {3, 29, "G3<  "}, {3, 7, "G3>  "},  {3, 8, "G3o  "},
      {4, 18, "T4<  "}, {4, 19, "T4>  "}, {4, 26, "P4<  "}, {4, 27, "P4>  "},
      {4, 9, "G4<  "},  {4, 10, "G4>  "}, {4, 11, "G4o  "},
  }};

  static bool IsSet(std::uint32_t word, int bit) { return (word & (std::uint32_t{1} << bit)) != 0; }
  // "НС1: " .. "НС4: "; group 1..4.
  static const std::string& GroupPrefix(int group);
};

// The group's prefix followed by the labels of its set bits; a group with
// no set bit gives its prefix alone. Group 1..4.
std::string AbnormalGroupText(std::uint32_t word, int group);
// The labels of all set bits of groups 1 to 4, without prefixes (the form
// the archive reports print).
std::string AbnormalFullText(std::uint32_t word);

}  // namespace talvik
