/*
 * Reads an operator's integer, with two ways to report bad text: an empty optional or, through the
 * same parser, an exception.
 */
#include "input_error.h"

#include <charconv>
#include <cstdint>

namespace talvik {

std::optional<int> ParseInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;  // from_chars would take the "-5" of "+-5"
  }
  const char* last = text.data() + text.size();
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), last, value);
  // from_chars stops at the first character it cannot use, so comparing ptr with last refuses
  // "12a" and "12 ".
  if (text.empty() || ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

int ParseOperatorInteger(const std::string& text) {
  if (const std::optional<int> value = ParseInteger(text)) return *value;
  throw InputError("«" + text + "» не является целым числом");
}

}  // namespace talvik
