/*
 * Converts a TCP address between typed text and a host with its port. The parser splits the text
 * by one of two routes, bracketed or plain, and both meet at the port check, so a result needs
 * both halves to pass. Formatting puts back the brackets that parsing took off.
 */
#include "line_description.h"

#include <algorithm>

namespace talvik {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  // Five digits keep value at 99999 or less, so the sum cannot overflow before the range check.
  // "00080" gives 80, while "004001" is refused for its length.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool PlainHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

std::optional<TcpAddress> ParseTcpAddress(std::string_view text) {
  text = Trim(text);
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    // In "[::1]:4001" close is 4, so the host is the three characters from position 1 and the port
    // starts at 6.
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    // The colon is required, so a bracketed name or IPv4 address is refused.
    const bool v6 = !host.empty() && host.find(':') != std::string_view::npos &&
                    std::all_of(host.begin(), host.end(), [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                             c == ':' || c == '.' || c == '%';
                    });
    if (!v6) return std::nullopt;
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // A second colon is an IPv6 address, which needs its brackets.
    if (host.empty() || !std::all_of(host.begin(), host.end(), PlainHostCharacter)) return std::nullopt;
  }
  const auto number = PortNumber(port);
  if (!number) return std::nullopt;
  return TcpAddress{std::string(host), *number};
}

std::string TcpAddressText(const TcpAddress& address) {
  // The parser lets a colon only into a bracketed host, so a colon is enough to tell that brackets
  // are needed.
  const bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace talvik
