#pragma once
// The port box of the window: COM 1..N, each with the device its number maps
// to in the list, then the serial devices the system has as items of their
// own (picked, one is used directly, no comN link needed). The box's own
// text stays short (the number or the device); the list is wide enough for
// the whole items and is filled afresh each time it opens, so an adapter
// plugged in later appears.
#include <QComboBox>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvik {

// A serial device of the system and the /dev/serial/by-id names that point to it.
struct SerialDeviceEntry {
  std::string path;
  std::vector<std::string> byIdNames;
};

// /dev/ttyUSB*, /dev/ttyACM* that exist, and the /dev/ttyS* that Qt's
// enumeration (`enumerated`) knows (the others exist with no port behind
// them), in the order of their numbers; with their /dev/serial/by-id names.
std::vector<SerialDeviceEntry> ListSerialDevices(const std::filesystem::path& dev, const std::filesystem::path& byId,
                                                 const QStringList& enumerated);

class PortBox : public QComboBox {
  Q_OBJECT

 public:
  explicit PortBox(QWidget* parent);

  // Fills the items again, keeping the box's text.
  void Refill();
  // An item of its own after the devices (its text is its short text too),
  // kept by every refill.
  void AddFixedItem(const QString& text);
  // The device of the device item the box's text names; empty for a COM
  // number or anything typed.
  std::string ChosenDevice() const;
  // Where the devices come from (the system's, by default).
  std::function<std::vector<SerialDeviceEntry>()> devices;

  void showPopup() override;

 private:
  void ShowShortText(int index);
  QStringList fixedItems_;
};

}  // namespace talvik
