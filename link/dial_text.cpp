#include "dial_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cp1251.h"
#include "modem_commands.h"

namespace talvik {

namespace {

constexpr std::string_view kDialPrefix = "ATD";
// What a modem takes in a number: digits, the tone keys, pauses (,), wait
// for dial tone (W), pulse and tone (P, T), and ; to stay in command mode;
// and what a modem passes over in a dial string (blanks, - ( ) .), so that a
// number written as people write it is sent as it stands.
constexpr std::string_view kDialSigns = "+*#,WPT; -().";
constexpr std::string_view kPassedOver = " -().";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool Dialable(char c) { return (c >= '0' && c <= '9') || kDialSigns.find(Upper(c)) != std::string_view::npos; }

// Control characters shown as \xHH, so a CR in the text is seen, not obeyed.
std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string DialTextProblem(const std::string& phoneText) {
  if (phoneText.empty()) return kEmptyPhoneText;
  // Only what goes to the modem is looked at: the first bytes of the line in
  // its code page.
  const std::string dialed = Cp1251(phoneText);
  const std::size_t sent = std::min(dialed.size(), kDialTextLength);
  bool good = sent > kDialPrefix.size();
  for (std::size_t i = 0; good && i < kDialPrefix.size(); ++i) good = Upper(dialed[i]) == kDialPrefix[i];
  bool dials = false;  // something the modem does not pass over
  for (std::size_t i = kDialPrefix.size(); good && i < sent; ++i) {
    good = Dialable(dialed[i]);
    dials = dials || kPassedOver.find(dialed[i]) == std::string_view::npos;
  }
  good = good && dials;
  if (good) return {};
  char line[512];
  std::snprintf(line, sizeof line, kBadPhoneText, Shown(phoneText.substr(0, 64)).c_str());
  return line;
}

}  // namespace talvik
