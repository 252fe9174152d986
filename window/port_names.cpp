/*
 * Turns port numbers into list items that name their device, and items back into numbers.
 * PortItemText decides whether a device is present by joining two sources, the list from
 * EnumeratedPorts that the caller passes in and the file system. PortNumberText undoes the
 * formatting, so the item templates and the text it searches for must change together.
 * HighestComLink gives the number of items worth showing, and the tool-tip is built separately
 * from a fresh enumeration.
 */
#include "port_names.h"

#include <QSerialPortInfo>

#include <string>
#include <system_error>

#include "platform_paths.h"

namespace talvik {

namespace fs = std::filesystem;

namespace {

// Two spaces and a bracket, exactly as the item templates below have after the number.
const QString kDeviceOpen = QStringLiteral("  (");
const QString kItem = QStringLiteral("%1  (%2)");
const QString kItemMissing = QStringLiteral("%1  (%2, нет устройства)");
const QString kItemNone = QStringLiteral("%1  (нет устройства)");
const QString kToolTipHeading = QStringLiteral("Последовательные порты системы:");
const QString kNoDevices = QStringLiteral("  нет");
const QString kComLinkHint = QStringLiteral("Порт N — устройство ссылки %1, иначе /dev/ttyS(N-1)");
constexpr const char* kById = "/dev/serial/by-id";
constexpr const char* kLegacyNodes = "/dev/ttyS";

}  // namespace

int HighestComLink(const fs::path& root) {
  int highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The bare name com is refused here, so a digit follows the prefix in what passes.
    if (name.size() < 4 || name.compare(0, 3, "com") != 0) continue;
    if (name.find_first_not_of("0123456789", 3) != std::string::npos || name.size() > 6) continue;
    const int n = std::stoi(name.substr(3));
    // At most three digits reach this point; com300 is ignored, while com3 and com12 together give
    // 12.
    if (n <= 255 && n > highest) highest = n;
  }
  return highest;
}

QStringList EnumeratedPorts() {
  QStringList ports;
  // Both forms go into one list, so a lookup by full path or by short name can succeed.
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) ports << info.systemLocation() << info.portName();
  return ports;
}

QString PortItemText(int port, const QStringList& enumerated) {
  const std::string device = SerialDeviceForPort(static_cast<unsigned>(port));
  if (device.empty()) return kItemNone.arg(port);  // a comN that is no link
  std::error_code ec;
  // Resolves a comN link to its target, because the enumeration knows the real device and not the
  // link. The weak form also accepts a path that does not exist.
  const fs::path real = fs::weakly_canonical(device, ec);
  const bool listed = enumerated.contains(QString::fromStdString(device)) ||
                      (!ec && enumerated.contains(QString::fromStdString(real.string())));
  const bool legacyNode = real.string().rfind(kLegacyNodes, 0) == 0;
  // A link to a pseudo-terminal is not enumerated but exists, so it counts; an unlisted /dev/ttyS
  // node does not, even though it exists.
  const bool present = listed || (!legacyNode && fs::exists(device, ec));
  return (present ? kItem : kItemMissing).arg(port).arg(QString::fromStdString(device));
}

QString PortNumberText(const QString& boxText) {
  // Only an item's device part goes; anything else typed stays as typed,
  // so that a wrong number is refused as before.
  const qsizetype device = boxText.indexOf(kDeviceOpen);
  // "2  (/dev/ttyS1)" is cut at index 1 and gives "2"; text without both the opening and the final
  // bracket comes back whole.
  if (device < 0 || !boxText.endsWith(QLatin1Char(')'))) return boxText;
  return boxText.left(device);
}

QString SerialDevicesToolTip() {
  QStringList lines{kToolTipHeading};
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    QString line = QStringLiteral("  ") + info.systemLocation();
    if (!info.description().isEmpty()) line += QStringLiteral(" — ") + info.description();
    lines << line;
  }
  std::error_code ec;
  for (fs::directory_iterator it(kById, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = fs::canonical(it->path(), ec);
    lines << QStringLiteral("  %1 → %2").arg(QString::fromStdString(it->path().string()),
                                             QString::fromStdString(target.string()));
  }
  // Only the heading is there, so neither source gave a line.
  if (lines.size() == 1) lines << kNoDevices;
  lines << kComLinkHint.arg(QString::fromStdString((TalvikRoot() / "comN").string()));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace talvik
