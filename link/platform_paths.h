#pragma once
// Where the program's fixed root and its COM ports are on this platform.
// The root: $TALVIK_HOME when set, else c:\talvik\ on Windows, ~/talvik
// elsewhere. COM port n: \\.\COMn on Windows; elsewhere the device that the
// symbolic link <root>/comN points to, else /dev/ttyS(n-1); a <root>/comN
// that is not a link maps to no device.
#include <filesystem>
#include <string>

namespace talvik {

std::filesystem::path TalvikRoot();
std::filesystem::path NodeDirectoryPath();  // <root>/gsm_csd.ini
std::filesystem::path ReportDirectory();    // <root>/arc

// How a COM port number found its device.
enum class PortLink {
  kFixed,     // named directly (Windows COMn, or a device given by the caller)
  kNone,      // no <root>/comN: the default serial device
  kSymlink,   // <root>/comN points to the device
  kNotALink,  // <root>/comN exists but is no symbolic link: no device
};

struct PortMapping {
  std::string device;          // empty: the port has none
  std::filesystem::path link;  // <root>/comN (empty for kFixed)
  PortLink kind = PortLink::kFixed;
};

// The device of COM port n (1..255), and how it was found.
PortMapping MapSerialPort(unsigned port);
// Device name of COM port n (1..255); empty when it has none.
std::string SerialDeviceForPort(unsigned port);

}  // namespace talvik
