#pragma once
// A UTF-8 text cut to at most a number of bytes, never inside a character;
// a message made a clause of a line that goes on.
#include <cstddef>
#include <string>

namespace talvik {

inline std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Back over continuation bytes (10xxxxxx) to the start of their character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// How many characters (not bytes) a UTF-8 text holds: the bytes that start one.
inline std::size_t Utf8Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A UTF-8 text cut to at most a number of characters, for a fixed-width column.
inline std::string CutUtf8Characters(const std::string& text, std::size_t maxCharacters) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++n > maxCharacters) return text.substr(0, i);
  return text;
}

// A message of one or more sentences, perhaps over several lines, as a
// clause inside a line that goes on (", с 2027-01-02 10:00", "; повтор в
// конце"): its lines joined by one blank, only whole sentences when it must
// be cut to maxBytes (a first sentence too long is cut at a word and ends
// in "…"), and its last full stop dropped, so no ".," or ".;" follows.
inline std::string InlineClause(const std::string& message, std::size_t maxBytes) {
  std::string text;
  for (const char c : message) {
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (!blank) text += c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  const auto trimEnd = [](std::string& t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '.')) t.pop_back();
  };
  trimEnd(text);
  if (text.size() <= maxBytes) return text;
  // The last sentence end that fits.
  for (std::size_t end = maxBytes; end > 1; --end) {
    const char c = text[end - 1];
    if ((c == '.' || c == '?' || c == '!') && end < text.size() && text[end] == ' ') {
      std::string cut = text.substr(0, end);
      trimEnd(cut);
      return cut;
    }
  }
  static constexpr char kEllipsis[] = "\xE2\x80\xA6";
  std::string cut = CutUtf8(text, maxBytes > 3 ? maxBytes - 3 : 0);
  const std::size_t word = cut.rfind(' ');
  if (word != std::string::npos && word > cut.size() / 2) cut.erase(word);
  while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',' || cut.back() == ':' || cut.back() == '.'))
    cut.pop_back();
  return cut + kEllipsis;
}

}  // namespace talvik
