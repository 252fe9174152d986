#pragma once
// The core's texts are code page 1251 byte strings: one byte per character,
// so column arithmetic is character arithmetic. Source literals are UTF-8 and
// are converted once, when their constant is made.
#include <string>
#include <string_view>

namespace talvik {

// UTF-8 to code page 1251. A character 1251 cannot hold becomes '?'.
std::string Cp1251(std::string_view utf8);
// Code page 1251 to UTF-8, for display.
std::string Utf8FromCp1251(std::string_view cp1251);

}  // namespace talvik
