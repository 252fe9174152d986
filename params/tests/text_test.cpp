// The number formats that every label and report line is made of.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text_format.h"

namespace talvik {
namespace {

// One row checks both alignments of the same number, since they share the digits and differ only
// in where the blanks go.
struct FixedCase {
  double value;
  int width;
  int decimals;
  char separator;
  const char* right;  // "%*.*f"
  const char* left;   // "%-*.*f"
};

// The width is a minimum and counts the sign and the separator: "-3,5" has 4 characters, so width
// 7 adds 3 blanks, in front or behind. Text that is already wider comes out whole.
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

// The reports came from a toolkit that rounds a half away from zero; the C
// library's "%.*f" would round an exactly representable half to even.
struct RoundCase {
  // Printed when a row fails. The value alone would not tell the rows apart, as 70.25, 0.5 and
  // 0.125 each appear more than once.
  const char* label;
  double value;
  int width;
  // May lie outside 0 to 18 on purpose: the row with 19 must come out with 2 decimals.
  int decimals;
  char separator;
  const char* right;
  const char* left;
};

// Both checks are EXPECT, so a wrong right-aligned text does not hide the left-aligned result, and
// the remaining rows still run.
void CheckRounding(const RoundCase& c) {
  EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals, c.separator), c.right) << c.label;
  EXPECT_EQ(FormatFixedLeft(c.value, c.width, c.decimals, c.separator), c.left) << c.label;
}

// A value is an exact half at d decimals when value times 2^(d+1) is an odd integer below 2^53:
// 1.625 * 8 = 13. Fixed then writes one decimal more, "1.625", drops the 5 and raises the digit
// before it, giving "1.63".
TEST(TextFormat, ExactHalvesRoundAwayFromZero) {
  // The carry rows follow the digits leftwards. For 99.5 the text "99" turns into "00" and a 1 is
  // put in front: "100". For -99.5 the 1 first lands before the minus, "1-00", and the two are
  // swapped to "-100". The row 2^52 - 1.5 doubles to 2^53 - 3, the largest odd integer that the
  // test for halves can meet from such a value.
  const RoundCase cases[] = {
      {"1.625 (13/8), two decimals", 1.625, 0, 2, '.', "1.63", "1.63"},
      {"70.25, one decimal", 70.25, 6, 1, '.', "  70.3", "70.3  "},
      {"70.25 with the comma", 70.25, 0, 1, ',', "70,3", "70,3"},
      {"2.5, no decimals", 2.5, 4, 0, '.', "   3", "3   "},
      {"0.5, no decimals", 0.5, 0, 0, '.', "1", "1"},
      {"1.5 was already away from zero", 1.5, 0, 0, '.', "2", "2"},
      {"0.375 was already away from zero", 0.375, 0, 2, '.', "0.38", "0.38"},
      {"0.125, two decimals", 0.125, 0, 2, '.', "0.13", "0.13"},
      {"0.0625, three decimals", 0.0625, 0, 3, '.', "0.063", "0.063"},
      {"1/32, four decimals", 0.03125, 11, 4, ',', "     0,0313", "0,0313     "},
      {"1234.5, no decimals", 1234.5, 6, 0, '.', "  1235", "1235  "},
      {"99.5 carries into a new digit", 99.5, 0, 0, '.', "100", "100"},
      {"9.75 carries within the decimals", 9.75, 0, 1, '.', "9.8", "9.8"},
      {"-2.5", -2.5, 0, 0, '.', "-3", "-3"},
      {"-0.5", -0.5, 3, 0, '.', " -1", "-1 "},
      {"-70.25", -70.25, 0, 1, ',', "-70,3", "-70,3"},
      {"-0.125", -0.125, 0, 2, '.', "-0.13", "-0.13"},
      {"-99.5 carries", -99.5, 0, 0, '.', "-100", "-100"},
      {"2^52 - 1.5, the largest halves", 4503599627370494.5, 0, 0, '.', "4503599627370495", "4503599627370495"},
      {"2^50 + 0.25, one decimal", 1125899906842624.25, 0, 1, '.', "1125899906842624.3", "1125899906842624.3"},
      {"2^-19 at 18 decimals", 0.0000019073486328125, 0, 18, '.', "0.000001907348632813", "0.000001907348632813"},
      {"a count above 18 gives 2", 0.125, 0, 19, '.', "0.13", "0.13"},
  };
  for (const auto& c : cases) CheckRounding(c);
}

// These values must take the plain to_chars path. The double written 0.15 lies slightly below
// 0.15, so one decimal gives 0.1, while 0.45 is stored slightly above and gives 0.5. The
// neighbours made by nextafter are one step off a half, and scaling by a power of two keeps that
// step.
TEST(TextFormat, ValuesThatAreNotExactHalvesKeepTheirRounding) {
  // Values with digits to spare are no halves either: 1.625 at three decimals scales to 26, which
  // is even. The largest double has 309 digits, so Fixed's 400-character buffer must hold them
  // all. The rows with a negative value near zero keep the minus even though only zeros are shown.
  const RoundCase cases[] = {
      {"0.1+0.2, two decimals", 0.1 + 0.2, 0, 2, '.', "0.30", "0.30"},
      {"0.1+0.2, one decimal", 0.1 + 0.2, 0, 1, '.', "0.3", "0.3"},
      {"0.15 is below its half", 0.15, 0, 1, '.', "0.1", "0.1"},
      {"0.45 is above its half", 0.45, 0, 1, '.', "0.5", "0.5"},
      {"2.675 is below its half", 2.675, 0, 2, '.', "2.67", "2.67"},
      {"1.6249999", 1.6249999, 0, 2, '.', "1.62", "1.62"},
      {"the double just below 1.625", std::nextafter(1.625, 0.0), 0, 2, '.', "1.62", "1.62"},
      {"the double just above 1.625", std::nextafter(1.625, 2.0), 0, 2, '.', "1.63", "1.63"},
      {"the double just below 2.5", std::nextafter(2.5, 0.0), 0, 0, '.', "2", "2"},
      {"the double just above -2.5", std::nextafter(-2.5, 0.0), 0, 0, '.', "-2", "-2"},
      {"a half with more decimals than it needs", 0.5, 0, 18, '.', "0.500000000000000000",
       "0.500000000000000000"},
      {"1.625 with three decimals", 1.625, 0, 3, '.', "1.625", "1.625"},
      {"1e20", 1e20, 0, 2, '.', "100000000000000000000.00", "100000000000000000000.00"},
      {"2^53, no decimals", 9007199254740992.0, 0, 0, '.', "9007199254740992", "9007199254740992"},
      {"the largest double", std::numeric_limits<double>::max(), 0, 0, '.',
       "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540"
       "458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133"
       "942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368",
       "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540"
       "458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133"
       "942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"},
      {"zero", 0.0, 5, 2, '.', " 0.00", "0.00 "},
      {"negative zero", -0.0, 6, 2, '.', " -0.00", "-0.00 "},
      {"a small negative shown as zero", -0.001, 0, 2, '.', "-0.00", "-0.00"},
      {"the smallest double", std::numeric_limits<double>::denorm_min(), 0, 2, '.', "0.00", "0.00"},
  };
  for (const auto& c : cases) CheckRounding(c);
}

// Fixed returns these words before it looks at decimals or separator, but the width still applies:
// "NAN" in 6 gets three blanks in front, "-INF" two behind.
TEST(TextFormat, NotANumberAndInfinityAreWordsNotGarbage) {
  EXPECT_EQ(FormatFixed(std::nan(""), 6, 2, '.'), "   NAN");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 0, 2, '.'), "INF");
  EXPECT_EQ(FormatFixedLeft(-std::numeric_limits<double>::infinity(), 6, 2, '.'), "-INF  ");
}

TEST(TextFormat, ZeroPaddedIntegers) {
  EXPECT_EQ(FormatInt2(5), "05");
  EXPECT_EQ(FormatInt2(0), "00");
  EXPECT_EQ(FormatInt2(23), "23");
  // The digit count is a minimum, so a longer number is not cut.
  EXPECT_EQ(FormatInt2(123), "123");
  EXPECT_EQ(FormatInt4(2011), "2011");
  EXPECT_EQ(FormatInt4(7), "0007");
}

}  // namespace
}  // namespace talvik
