#pragma once
// The port box of the window: its items keep the numbers the protocol and
// the comN links speak, each followed by the device the number maps to; its
// tool-tip lists the serial devices the system has.
#include <QString>

#include <filesystem>

namespace talvik {

// The lowest count of port items.
inline constexpr int kLowestPortCount = 9;
// The highest N of the <root>/comN links, 0 when there is none.
int HighestComLink(const std::filesystem::path& root);
// "1  (/dev/ttyUSB0)", or "2  (/dev/ttyS1, нет устройства)" when the
// device is not there.
QString PortItemText(int port);
// The number of an item; what the operator typed, unchanged.
QString PortNumberText(const QString& boxText);
// The serial devices Qt finds, and the /dev/serial/by-id names with what
// they point to; one a line, under a heading.
QString SerialDevicesToolTip();

}  // namespace talvik
