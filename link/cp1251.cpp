#include "cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace talvik {

namespace {

// Length of the UTF-8 character at p, or 1 for a byte that starts none.
std::size_t Utf8SequenceLength(const char* p, std::size_t left) {
  const auto lead = static_cast<unsigned char>(p[0]);
  std::size_t n = 1;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  if (n > left) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert text");
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      // Skip one unconvertible UTF-8 character (or one stray byte) as '?'.
      std::size_t skip = std::string_view(from) == "UTF-8" ? Utf8SequenceLength(src, srcLeft) : 1;
      src += skip;
      srcLeft -= skip;
      if (dstLeft > 0) { *dst++ = '?'; --dstLeft; }
    } else {
      break;  // E2BIG cannot happen: the output holds four bytes per input byte
    }
  }
  out.resize(out.size() - dstLeft);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp1251(std::string_view utf8) { return Convert(utf8, "CP1251", "UTF-8"); }

std::string Utf8FromCp1251(std::string_view cp1251) { return Convert(cp1251, "UTF-8", "CP1251"); }

}  // namespace talvik
