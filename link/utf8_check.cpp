// Whether a text is well-formed UTF-8, the same on every platform: the one
// converter's own check, beside its code page forms.
#include "cp1251.h"

namespace talvik {

namespace {

// The second byte's range after each lead byte (the later bytes are always
// 0x80..0xBF); a lead without an entry starts no character.
struct Utf8Lead {
  unsigned char first, last;  // the lead bytes
  unsigned char low, high;    // the second byte
  int length;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

}  // namespace

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const Utf8Lead* form = nullptr;
    for (const Utf8Lead& l : kUtf8Leads) {
      if (lead >= l.first && lead <= l.last) form = &l;
    }
    if (form == nullptr || text.size() - i < static_cast<std::size_t>(form->length)) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < form->low || second > form->high) return false;
    for (int k = 2; k < form->length; ++k) {
      if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(form->length);
  }
  return true;
}

}  // namespace talvik
