#pragma once
// What the operator is told when the port's device went away during a job,
// or a TCP line lost its connection.
#include <cstdint>
#include <string>

#include "port_open_diagnosis.h"
#include "serial_library.h"

namespace talvik {

inline constexpr char kPortLostText[] = "Связь с портом потеряна: устройство отключено?";

// The text, then the port: COM n and its device, or the device alone when
// port is 0 (UTF-8).
std::string PortLostMessage(std::uint8_t port, const std::string& device);

// The device a COM port was opened on (its link may be gone by now), else
// its mapping now.
std::string OpenedOrMapped(const SerialLibrary& line, std::uint8_t port);

// A TCP line's loss as the line tells it (kNetwork: the address and how the
// connection ended): "Связь с 192.0.2.15:4001 потеряна: соединение закрыто."
std::string ConnectionLostMessage(const PortOpenDiagnosis& why);

}  // namespace talvik
