#include "text_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace talvik {

namespace {

// An exact half at d decimals: value = j / 2^(d+1) with j odd, so value
// times 2^(d+1) is an odd integer (scaling by a power of two is exact). Its
// decimal form then ends at d + 1 decimals, in a 5.
bool IsExactHalf(double value, int decimals) {
  const double scaled = std::fabs(value) * static_cast<double>(std::uint64_t{1} << (decimals + 1));
  if (!(scaled < 0x1p53)) return false;  // every double from 2^53 up is even; also NaN
  const auto whole = static_cast<std::uint64_t>(scaled);
  return static_cast<double>(whole) == scaled && (whole & 1) != 0;
}

// Locale-independent fixed-point text; the separator is put in afterwards.
// Halves round away from zero, as in the toolkit the reports came from; the C
// library rounds an exact half to even (1.625 would give 1.62, not 1.63).
std::string Fixed(double value, int decimals, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  const int d = EffectiveDecimals(decimals);
  char buf[400];
  char* begin = buf + 1;  // room for a carry into a new leading digit
  char* end = nullptr;
  if (!IsExactHalf(value, d)) {
    end = std::to_chars(begin, buf + sizeof buf, value, std::chars_format::fixed, d).ptr;
  } else {
    // Written exactly with one decimal more, then the final 5 rounded up.
    end = std::to_chars(begin, buf + sizeof buf, value, std::chars_format::fixed, d + 1).ptr - 1;
    if (end[-1] == '.') --end;
    char* p = end;
    while (--p >= begin && (*p == '9' || *p == '.')) {
      if (*p == '9') *p = '0';
    }
    if (p >= begin && *p != '-') {
      ++*p;
    } else {  // all nines: one digit more, after the sign
      *--begin = '1';
      if (begin[1] == '-') std::swap(begin[0], begin[1]);
    }
  }
  std::string text(begin, end);
  for (char& c : text) {
    if (c == '.') c = separator;
  }
  return text;
}

std::string ZeroPadded(long long value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*lld", digits, value);
  return buf;
}

}  // namespace

int EffectiveDecimals(int decimals) { return (decimals < 0 || decimals > 18) ? 2 : decimals; }

std::string FormatFixed(double value, int width, int decimals, char separator) {
  std::string text = Fixed(value, decimals, separator);
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string FormatFixedLeft(double value, int width, int decimals, char separator) {
  std::string text = Fixed(value, decimals, separator);
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string FormatInt2(long long value) { return ZeroPadded(value, 2); }
std::string FormatInt4(long long value) { return ZeroPadded(value, 4); }

}  // namespace talvik
