// The number formats that every label and report line is made of.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text_format.h"

namespace talvik {
namespace {

struct FixedCase {
  double value;
  int width;
  int decimals;
  char separator;
  const char* right;  // "%*.*f"
  const char* left;   // "%-*.*f"
};

TEST(TextFormat, FixedPointRightAndLeftAligned) {
  const FixedCase cases[] = {
      {123450.0, 11, 2, '.', "  123450.00", "123450.00  "},
      {12.345, 11, 3, ',', "     12,345", "12,345     "},
      {12345.6789, 11, 4, '.', " 12345.6789", "12345.6789 "},
      {24.0, 4, 2, '.', "24.00", "24.00"},           // wider than its field: not cut
      {40123.0, 6, 0, '.', " 40123", "40123 "},      // no separator with 0 decimals
      {512.0, 0, 1, '.', "512.0", "512.0"},          // width 0: no padding
      {-3.5, 7, 1, ',', "   -3,5", "-3,5   "},
      {1684.3009, 4, -1, '.', "1684.30", "1684.30"},  // a negative count gives 2
      {0.5, 6, 19, '.', "  0.50", "0.50  "},           // so does one above 18
      {2.3694278e-38, 6, 3, '.', " 0.000", "0.000 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals, c.separator), c.right) << c.value;
    EXPECT_EQ(FormatFixedLeft(c.value, c.width, c.decimals, c.separator), c.left) << c.value;
  }
}

TEST(TextFormat, NotANumberAndInfinityAreWordsNotGarbage) {
  EXPECT_EQ(FormatFixed(std::nan(""), 6, 2, '.'), "   NAN");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 0, 2, '.'), "INF");
  EXPECT_EQ(FormatFixedLeft(-std::numeric_limits<double>::infinity(), 6, 2, '.'), "-INF  ");
}

TEST(TextFormat, ZeroPaddedIntegers) {
  EXPECT_EQ(FormatInt2(5), "05");
  EXPECT_EQ(FormatInt2(0), "00");
  EXPECT_EQ(FormatInt2(23), "23");
  EXPECT_EQ(FormatInt2(123), "123");
  EXPECT_EQ(FormatInt4(2011), "2011");
  EXPECT_EQ(FormatInt4(7), "0007");
}

}  // namespace
}  // namespace talvik
