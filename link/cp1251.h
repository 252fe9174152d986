#pragma once
// Every text inside the programs is UTF-8. Code page 1251 exists only where
// bytes leave or enter: the report files, the dial command, the node
// directory and the modem setup tool's port. This is the one converter.
#include <string>
#include <string_view>

namespace talvik {

// UTF-8 to code page 1251. A character 1251 cannot hold becomes '?'.
std::string Cp1251(std::string_view utf8);
// Whether the text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no character cut off at the end.
bool IsUtf8(std::string_view text);
// Code page 1251 to UTF-8.
std::string Utf8FromCp1251(std::string_view cp1251);

}  // namespace talvik
