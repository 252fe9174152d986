/*
 * Finds the serial devices and keeps an editable combo box whose items have a long text for the
 * list and a short one for the edit. Refill builds the items in the order numbers, devices, fixed
 * items, and stores the short text and device path under data roles. The two signal handlers and
 * ChosenDevice read those roles back. The constructor adds no items: the box stays empty until
 * Refill, AddFixedItem or the first opening of the list.
 */
#include "port_box.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <system_error>

#include "platform_paths.h"
#include "port_names.h"

namespace talvik {

namespace fs = std::filesystem;

namespace {

constexpr int kShortTextRole = Qt::UserRole;      // what the box's edit shows for the item
// Set on device items alone, which is how ChosenDevice tells them from numbers and fixed items.
constexpr int kDeviceRole = Qt::UserRole + 1;     // a device item's path
constexpr int kListMargin = 32;                   // the list's scroll bar and frame
const QString kByIdHeading = QStringLiteral("Постоянные имена:");

struct DeviceFamily {
  const char* prefix;
  bool onlyEnumerated;  // the node exists whether or not a port is behind it
};
constexpr DeviceFamily kFamilies[] = {{"ttyUSB", false}, {"ttyACM", false}, {"ttyS", true}};

// The number after the family's prefix, or -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  // The limit of four digits keeps stoi from overflowing. "ttyUSB12" gives 12 for "ttyUSB";
  // "ttySAC0" gives -1 for "ttyS".
  if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

}  // namespace

std::vector<SerialDeviceEntry> ListSerialDevices(const fs::path& dev, const fs::path& byId,
                                                 const QStringList& enumerated) {
  std::vector<SerialDeviceEntry> out;
  for (const DeviceFamily& family : kFamilies) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code ec;
    // The error_code forms end the scan instead of throwing, so a missing directory just adds
    // nothing.
    for (fs::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
      const int n = NumberAfter(it->path().filename().string(), family.prefix);
      if (n < 0) continue;
      if (family.onlyEnumerated && !enumerated.contains(QString::fromStdString(it->path().string()))) continue;
      found.emplace_back(n, it->path());
    }
    // Sorted by number, not by name: ttyUSB2 comes before ttyUSB10.
    std::sort(found.begin(), found.end());
    for (const auto& [n, path] : found) out.push_back({path.string(), {}});
  }
  std::error_code ec;
  for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code real;
    // Follows the by-id link to its device node; a dangling link fails here and is skipped.
    const fs::path target = fs::canonical(it->path(), real);
    if (real) continue;
    for (SerialDeviceEntry& e : out) {
      std::error_code same;
      if (fs::equivalent(target, e.path, same)) e.byIdNames.push_back(it->path().string());
    }
  }
  for (SerialDeviceEntry& e : out) std::sort(e.byIdNames.begin(), e.byIdNames.end());
  return out;
}

PortBox::PortBox(QWidget* parent) : QComboBox(parent) {
  devices = [] {
#ifdef _WIN32
    return std::vector<SerialDeviceEntry>{};  // Windows names its serial ports COMN itself
#else
    return ListSerialDevices("/dev", "/dev/serial/by-id", EnumeratedPorts());
#endif
  };
  connect(this, &QComboBox::currentIndexChanged, this, &PortBox::ShowShortText);
  // QComboBox puts an item's whole text in the edit also when that item is
  // chosen again (a restored setting, no index change, no signal): it gets
  // its short text too.
  connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // Choosing "1  (/dev/ttyUSB0)" again puts that whole text in the edit; it differs from the
    // short "1", so it is replaced. The signal this raises carries "1", which matches no whole
    // item, and the exchange ends there.
    const int i = findText(text, Qt::MatchExactly);
    if (i >= 0 && itemData(i, kShortTextRole).toString() != text) ShowShortText(i);
  });
}

void PortBox::ShowShortText(int index) {
  // Index -1 means no item is selected; without an editable box lineEdit() is null.
  if (index < 0 || !isEditable()) return;
  setEditText(itemData(index, kShortTextRole).toString());
  lineEdit()->setCursorPosition(0);
}

// The box must already be editable, because lineEdit() is used unchecked below.
void PortBox::Refill() {
  const QString text = currentText();
  {
    // Keeps listeners from seeing the passing states of clear and setCurrentIndex. It silences
    // ShowShortText as well, so the edit's text is set by hand below.
    const QSignalBlocker quiet(this);
    clear();
    const int ports = std::max(kLowestPortCount, HighestComLink(TalvikRoot()));
    const QStringList enumerated = EnumeratedPorts();
    for (int i = 1; i <= ports; ++i) {
      addItem(PortItemText(i, enumerated));
      setItemData(count() - 1, QString::number(i), kShortTextRole);
    }
    // An empty devices function would throw when called, so it counts as no devices.
    for (const SerialDeviceEntry& d : devices ? devices() : std::vector<SerialDeviceEntry>{}) {
      const QString path = QString::fromStdString(d.path);
      addItem(path);
      setItemData(count() - 1, path, kShortTextRole);
      setItemData(count() - 1, path, kDeviceRole);
      if (!d.byIdNames.empty()) {
        QStringList tip{kByIdHeading};
        for (const std::string& name : d.byIdNames) tip << QString::fromStdString(name);
        setItemData(count() - 1, tip.join(QLatin1Char('\n')), Qt::ToolTipRole);
      }
    }
    for (const QString& item : fixedItems_) {
      addItem(item);
      setItemData(count() - 1, item, kShortTextRole);
    }
    int at = -1;
    for (int i = 0; i < count() && at < 0; ++i)
      if (itemData(i, kShortTextRole).toString() == text || itemText(i) == text) at = i;
    setCurrentIndex(at);
    // Changing the index overwrites the edit, so the text goes back afterwards. If "/dev/ttyUSB0"
    // was chosen and its adapter is gone, the index is -1 but the path stays visible.
    setEditText(at >= 0 ? itemData(at, kShortTextRole).toString() : text);
    lineEdit()->setCursorPosition(0);
  }
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
  view()->setMinimumWidth(widest + kListMargin);
  // Every item in sight when the list opens («TCP» is the last), as far as the screen allows.
  setMaxVisibleItems(std::max(count(), 1));
}

void PortBox::AddFixedItem(const QString& text) {
  // Remembered apart from the items because each Refill clears them.
  fixedItems_ << text;
  Refill();
}

std::string PortBox::ChosenDevice() const {
  const QString text = currentText();
  for (int i = 0; i < count(); ++i) {
    const QString device = itemData(i, kDeviceRole).toString();
    // Goes by the edit's text, not the current index, so a device that has left the list yields an
    // empty string even while its path is still shown.
    if (!device.isEmpty() && device == text) return device.toStdString();
  }
  return {};
}

void PortBox::showPopup() {
  // Comes first, so that the list opens with the new items and the width and row count computed
  // for them.
  Refill();
  QComboBox::showPopup();
}

}  // namespace talvik
