#include "text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace talvik {

namespace {

// Locale-independent fixed-point text; the separator is put in afterwards.
std::string Fixed(double value, int decimals, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, EffectiveDecimals(decimals));
  std::string text(buf, res.ptr);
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
