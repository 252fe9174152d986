#include "platform_paths.h"

#include <cstdlib>
#include <system_error>

namespace talvik {

namespace fs = std::filesystem;

fs::path TalvikRoot() {
#ifdef _WIN32
  return fs::path("c:\\talvik");
#else
  if (const char* home = std::getenv("TALVIK_HOME"); home != nullptr && *home != '\0') return fs::path(home);
  const char* user = std::getenv("HOME");
  return fs::path(user != nullptr ? user : ".") / "talvik";
#endif
}

fs::path NodeDirectoryPath() { return TalvikRoot() / "gsm_csd.ini"; }

fs::path ReportDirectory() { return TalvikRoot() / "arc"; }

std::string SerialDeviceForPort(unsigned port) {
#ifdef _WIN32
  return "COM" + std::to_string(port);
#else
  const fs::path link = TalvikRoot() / ("com" + std::to_string(port));
  std::error_code ec;
  if (fs::is_symlink(link, ec)) {
    fs::path target = fs::read_symlink(link, ec);
    if (!ec) {
      if (target.is_relative()) target = link.parent_path() / target;
      return target.string();
    }
  }
  if (port == 0) return {};  // no port chosen yet
  return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

}  // namespace talvik
