#pragma once
// Which line a meter is read on: a COM port number, a serial device by its
// path, or a TCP connection to a serial-device server or a modem in
// transparent mode. The one description the line factory turns into a line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvik {

struct TcpAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
  std::uint16_t port = 0;
  bool operator==(const TcpAddress&) const = default;
};

// "host:port", "192.0.2.15:4001", "[2001:db8::7]:4001"; blanks around are
// taken off. nullopt for anything else (no port, port 0 or above 65535,
// an IPv6 address without brackets, blanks inside).
std::optional<TcpAddress> ParseTcpAddress(std::string_view text);
// The address as typed: an IPv6 host in brackets.
std::string TcpAddressText(const TcpAddress& address);

enum class LineKind {
  kComPort,  // the platform's COM port mapping; the exchanges name the port by number
  kDevice,   // one serial device by its path
  kTcp,      // an outgoing TCP connection
};

struct LineDescription {
  LineKind kind = LineKind::kComPort;
  std::uint8_t comPort = 1;  // kComPort
  std::string device;        // kDevice
  TcpAddress tcp;            // kTcp

  static LineDescription ComPort(std::uint8_t port) { return {LineKind::kComPort, port, {}, {}}; }
  static LineDescription Device(std::string path) { return {LineKind::kDevice, 1, std::move(path), {}}; }
  static LineDescription Tcp(TcpAddress address) { return {LineKind::kTcp, 1, {}, std::move(address)}; }
};

// The port number the exchanges pass to the line: the COM number; 1 for a
// device or a TCP line, which serve one line whatever the number.
inline std::uint8_t LinePortNumber(const LineDescription& line) {
  return line.kind == LineKind::kComPort ? line.comPort : std::uint8_t{1};
}

}  // namespace talvik
