/*
 * Converts text both ways between UTF-8 and CP1251 through one iconv loop, which puts a question
 * mark where iconv rejects the input and carries on; a converter that cannot be opened throws.
 */
#include "cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace talvik {

namespace {

std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert text");
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // iconv moves the pointers and counts itself, so after a rejected character the loop resumes
    // just behind it.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      // Skip one unconvertible UTF-8 character (or one stray byte) as '?'.
      std::size_t skip = 1;
      const unsigned char lead = static_cast<unsigned char>(*src);
      if (std::string_view(from) == "UTF-8") {
        // The lead byte tells the character's length: 0xE4 skips three bytes, leaving one question
        // mark instead of three.
        if (lead >= 0xF0) skip = 4; else if (lead >= 0xE0) skip = 3; else if (lead >= 0xC0) skip = 2;
      }
      // A character cut off at the end of the input must not carry the skip past it.
      skip = skip > srcLeft ? srcLeft : skip;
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
