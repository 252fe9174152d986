#include "node_directory.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "cp1251.h"
#include "input_error.h"

namespace talvik {

namespace {

constexpr std::string_view kSection = "baza";
constexpr std::string_view kCountKey = "kol_uzlov";
constexpr std::string_view kPhoneKey = "tel_";
constexpr std::string_view kNameKey = "name_u";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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
  // Names are kept in UTF-8 like every text inside; the file is code page
  // 1251 unless it starts with a UTF-8 byte-order mark.
  std::string converted;
  if (text.starts_with(kUtf8Bom)) {
    text.remove_prefix(kUtf8Bom.size());
  } else {
    converted = Utf8FromCp1251(text);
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
