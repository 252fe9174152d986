#pragma once
// Where the program's fixed root and its COM ports are on this platform.
// Windows: c:\talvik\ and COMn. Elsewhere: $TALVIK_HOME, else ~/talvik, and
// the device that <root>/comN points to, else /dev/ttyS(n-1).
#include <filesystem>
#include <string>

namespace talvik {

std::filesystem::path TalvikRoot();
std::filesystem::path NodeDirectoryPath();  // <root>/gsm_csd.ini
std::filesystem::path ReportDirectory();    // <root>/arc
// Device name of COM port n (1..255).
std::string SerialDeviceForPort(unsigned port);

}  // namespace talvik
