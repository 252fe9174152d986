// Code page 1251 on Windows, through the system's own converters (the MinGW
// C runtime has no iconv). Same results as the iconv form: one '?' for each
// character the code page lacks and for each byte that starts no UTF-8 character.
#include <windows.h>

#include <string>
#include <string_view>

#include "cp1251.h"

namespace talvik {

namespace {

constexpr UINT kCodePage = 1251;

std::wstring Wide(UINT codePage, std::string_view in) {
  if (in.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, in.data(), static_cast<int>(in.size()), out.data(), n);
  return out;
}

std::string Narrow(UINT codePage, DWORD flags, const std::wstring& in) {
  if (in.empty()) return {};
  BOOL* noDefault = nullptr;
  const char* fallback = nullptr;
  if (codePage == kCodePage) fallback = "?";
  const int n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0,
                                    fallback, noDefault);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), out.data(), n, fallback, noDefault);
  return out;
}

}  // namespace

std::string Cp1251(std::string_view utf8) {
  std::wstring wide = Wide(CP_UTF8, utf8);
  // A character beyond the first plane is two UTF-16 units but one '?'.
  std::wstring single;
  single.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                      wide[i + 1] <= 0xDFFF;
    single.push_back(pair ? L'?' : wide[i]);
    if (pair) ++i;
  }
  // No best fit: 'ä' must not quietly become 'a'.
  return Narrow(kCodePage, WC_NO_BEST_FIT_CHARS, single);
}

std::string Utf8FromCp1251(std::string_view cp1251) { return Narrow(CP_UTF8, 0, Wide(kCodePage, cp1251)); }

}  // namespace talvik
