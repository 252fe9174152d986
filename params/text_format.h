#pragma once
// The number formats of every label and report: "%*.*f", "%-*.*f", "%.2d"
// and "%.4d", with the decimal separator of the operator's locale passed in.
#include <string>

namespace talvik {

// A count of decimals below 0 or above 18 gives 2.
int EffectiveDecimals(int decimals);

// "%*.*f": fixed-point, right-aligned in at least width characters.
std::string FormatFixed(double value, int width, int decimals, char separator);
// "%-*.*f": the same, left-aligned, padded with blanks on the right.
std::string FormatFixedLeft(double value, int width, int decimals, char separator);
// "%.2d" and "%.4d": at least two or four digits, leading zeros.
std::string FormatInt2(long long value);
std::string FormatInt4(long long value);

}  // namespace talvik
