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
constexpr std::string_view kAddressKey = "ip_";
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
  // Only a regular file of a sane size: a directory, a FIFO or a device (a
  // link to /dev/zero) would fail the read, block it or never end it. Anything
  // else reads as a missing file: no nodes.
  std::string text;
  std::error_code ec;
  const auto kind = std::filesystem::status(iniPath, ec).type();
  const auto size = kind == std::filesystem::file_type::regular ? std::filesystem::file_size(iniPath, ec) : 0;
  if (!ec && kind == std::filesystem::file_type::regular && size <= kMaxNodeDirectoryBytes) {
    std::ifstream in(iniPath, std::ios::binary);
    // One byte more than allowed, so that a file grown since is seen.
    text.resize(kMaxNodeDirectoryBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));  // a read error sets badbit, no throw
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || text.size() > kMaxNodeDirectoryBytes) text.clear();
  }
  ParseNodeDirectory(text, dir);
}

void ParseNodeDirectory(std::string_view text, NodeDirectory& dir) {
  dir = NodeDirectory{};
  // Names are kept in UTF-8 like every text inside. A file that starts with
  // a UTF-8 byte-order mark, or is well-formed UTF-8 and holds bytes above 127
  // (what today's editors write), is UTF-8 already; any other is code page
  // 1251, or plain ASCII.
  std::string converted;
  if (text.starts_with(kUtf8Bom)) {
    text.remove_prefix(kUtf8Bom.size());
  } else if (!IsUtf8(text)) {  // plain ASCII reads the same either way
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
  dir.declared = declared;
  dir.count = declared > kMaxNodes ? kMaxNodes : declared;  // the rest does not fit
  for (int n = 1; n <= dir.count; ++n) {
    dir.phones[static_cast<std::size_t>(n)] = value(kPhoneKey, n);
    dir.names[static_cast<std::size_t>(n)] = value(kNameKey, n);
    dir.addresses[static_cast<std::size_t>(n)] = value(kAddressKey, n);
  }
}

}  // namespace talvik
