#include "input_error.h"

#include <charconv>
#include <cstdint>

namespace talvik {

int ParseOperatorInteger(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || ptr != last) {
    throw InputError("«" + text + "» не является целым числом");
  }
  return value;
}

}  // namespace talvik
