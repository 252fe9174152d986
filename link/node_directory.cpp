#include "node_directory.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "input_error.h"

namespace talvik {

namespace {

constexpr std::string_view kSection = "baza";
constexpr std::string_view kCountKey = "kol_uzlov";
constexpr std::string_view kPhoneKey = "tel_";
constexpr std::string_view kNameKey = "name_u";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Unicode of the 1251 bytes 0x80..0xFF (0x98 is unused); 0xC0..0xFF are
// U+0410..U+044F in order.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFF, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char Cp1251Byte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  for (int i = 0; i < 64; ++i) {
    if (kCp1251High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';  // as Windows converts what 1251 cannot hold
}

// A broken sequence costs one '?' per byte that cannot start a character.
std::string Cp1251FromUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < in.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += extra == 0 ? static_cast<char>(b) : Cp1251Byte(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Blanks and control bytes, as the platform's Trim takes them off.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// Keys (lower case) of the first "baza" section, first value of each.
std::unordered_map<std::string, std::string> ReadSection(std::string_view text) {
  std::unordered_map<std::string, std::string> keys;
  bool inSection = false;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = Trim(text.substr(0, end));
    if (end == std::string_view::npos) {
      text = {};
    } else {
      const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      text.remove_prefix(end + (crLf ? 2 : 1));
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (inSection) break;  // a later section of the same name is not looked at
      inSection = AsciiLower(Trim(line.substr(1, line.size() - 2))) == kSection;
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    keys.try_emplace(AsciiLower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)));
  }
  return keys;
}

}  // namespace

void LoadNodeDirectory(const std::filesystem::path& iniPath, NodeDirectory& dir) {
  std::ifstream in(iniPath, std::ios::binary);
  // A file that does not open reads as empty: no nodes.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ParseNodeDirectory(text, dir);
}

void ParseNodeDirectory(std::string_view text, NodeDirectory& dir) {
  dir = NodeDirectory{};
  std::string converted;
  if (text.starts_with(kUtf8Bom)) {
    converted = Cp1251FromUtf8(text.substr(kUtf8Bom.size()));
    text = converted;
  }

  const auto keys = ReadSection(text);
  const auto value = [&keys](std::string_view key, int n) -> std::string {
    std::string name(key);
    if (n > 0) name += std::to_string(n);
    const auto it = keys.find(name);
    return it == keys.end() ? std::string() : it->second;
  };
  const int declared = ParseInteger(value(kCountKey, 0)).value_or(0);
  if (declared <= 0) return;
  dir.count = declared > kMaxNodes ? kMaxNodes : declared;  // the rest does not fit
  for (int n = 1; n <= dir.count; ++n) {
    dir.phones[static_cast<std::size_t>(n)] = value(kPhoneKey, n);
    dir.names[static_cast<std::size_t>(n)] = value(kNameKey, n);
  }
}

}  // namespace talvik
