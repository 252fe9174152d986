#pragma once
// An operator's input that cannot be used (a port or address that is not an
// integer). The window shows its text in a message box; the handler stops.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvik {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // message is UTF-8
};

// Reads an integer as the operator typed it: leading blanks, an optional
// sign and decimal digits, within 32 bits; nothing for anything else.
std::optional<int> ParseInteger(std::string_view text);
// The same, but what is not an integer throws InputError naming the text.
int ParseOperatorInteger(const std::string& text);

}  // namespace talvik
