#include "platform_paths.h"

#include <cstdlib>
#include <system_error>

namespace talvik {

namespace fs = std::filesystem;

fs::path TalvikRoot() {
  // $TALVIK_HOME moves the root on either platform (tests use a scratch folder).
  if (const char* home = std::getenv("TALVIK_HOME"); home != nullptr && *home != '\0') return fs::path(home);
#ifdef _WIN32
  return fs::path("c:\\talvik");
#else
  const char* user = std::getenv("HOME");
  return fs::path(user != nullptr ? user : ".") / "talvik";
#endif
}

fs::path NodeDirectoryPath() { return TalvikRoot() / "gsm_csd.ini"; }

fs::path ReportDirectory() { return TalvikRoot() / "arc"; }

PortMapping MapSerialPort(unsigned port) {
#ifdef _WIN32
  if (port == 0) return PortMapping{{}, {}, PortLink::kFixed};  // no port chosen yet
  // The device namespace form: plain "COM10" and up would not open.
  return PortMapping{"\\\\.\\COM" + std::to_string(port), {}, PortLink::kFixed};
#else
  PortMapping mapping;
  mapping.link = TalvikRoot() / ("com" + std::to_string(port));
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(mapping.link, ec);
  if (fs::is_symlink(status)) {
    fs::path target = fs::read_symlink(mapping.link, ec);
    if (!ec) {
      if (target.is_relative()) target = mapping.link.parent_path() / target;
      mapping.device = target.string();
      mapping.kind = PortLink::kSymlink;
      return mapping;
    }
  }
  if (fs::exists(status)) {
    // Something the operator put there but not a link: opening the default
    // device instead would talk to a port nobody chose.
    mapping.kind = PortLink::kNotALink;
    return mapping;
  }
  mapping.kind = PortLink::kNone;
  if (port != 0) mapping.device = "/dev/ttyS" + std::to_string(port - 1);  // port 0: none chosen yet
  return mapping;
#endif
}

std::string SerialDeviceForPort(unsigned port) { return MapSerialPort(port).device; }

}  // namespace talvik
