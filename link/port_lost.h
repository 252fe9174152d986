#pragma once
// What the operator is told when the port's device went away during a job.
#include <cstdint>
#include <string>

namespace talvik {

inline constexpr char kPortLostText[] = "Связь с портом потеряна: устройство отключено?";

// The text, then the port: COM n and its device, or the device alone when
// port is 0 (UTF-8).
std::string PortLostMessage(std::uint8_t port, const std::string& device);

}  // namespace talvik
