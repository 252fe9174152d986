#pragma once
// The port box of the window: its items keep the numbers the protocol and
// the comN links speak, each followed by the device the number maps to; its
// tool-tip lists the serial devices the system has.
#include <QString>
#include <QStringList>

#include <filesystem>

namespace talvik {

// The lowest count of port items.
inline constexpr int kLowestPortCount = 9;
// The highest N of the <root>/comN links, 0 when there is none.
int HighestComLink(const std::filesystem::path& root);
// The serial ports Qt's enumeration finds: system locations and names.
QStringList EnumeratedPorts();
// "1  (/dev/ttyUSB0)", or "2  (/dev/ttyS1, нет устройства)" when no device
// is there: not enumerated and missing, or one of the /dev/ttyS nodes that
// exist whether or not a port is behind them (a pseudo-terminal counts);
// "3  (нет устройства)" when the port maps to no device at all.
QString PortItemText(int port, const QStringList& enumerated);
// The number of an item; what the operator typed, unchanged.
QString PortNumberText(const QString& boxText);
// The serial devices Qt finds, and the /dev/serial/by-id names with what
// they point to; one a line, under a heading.
QString SerialDevicesToolTip();

}  // namespace talvik
