#include "port_lost.h"

namespace talvik {

std::string PortLostMessage(std::uint8_t port, const std::string& device) {
  std::string where = port > 0 ? "COM" + std::to_string(port) : std::string();
  if (!device.empty()) where += port > 0 ? " (" + device + ")" : device;
  return std::string(kPortLostText) + " Порт: " + where + ".";
}

}  // namespace talvik
