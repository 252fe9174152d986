// The number of the debug view's "f=" line.
#include <gtest/gtest.h>

#include <cmath>

#include "debug_view.h"

namespace talvik {
namespace {

TEST(DebugViewNumber, FixedWithFourDecimalsUntilElevenIntegerDigits) {
  struct Case {
    float value;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, '.', "0.0000"},
      {1.5f, ',', "1,5000"},
      {-2.25f, '.', "-2.2500"},
      {12345.678f, '.', "12345.6777"},      // the float is 12345.677734375
      {123456789.0f, '.', "123456792.0000"},  // the float nearest to it
      {1e10f, '.', "1E+10"},
      {-1099511627776.0f, ',', "-1,099511628E+12"},  // minus two to the 40th, 10 digits kept
      {std::nanf(""), '.', "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugViewNumber(c.value, c.separator), c.text) << c.text;
}

}  // namespace
}  // namespace talvik
