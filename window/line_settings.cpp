#include "line_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

#include <filesystem>

#include "port_names.h"

namespace talvik {

namespace {

const QString kSpeedKey = QStringLiteral("line/speed");
const QString kAddressKey = QStringLiteral("line/address");
const QString kPortKey = QStringLiteral("line/port");
const QString kGsmKey = QStringLiteral("line/gsm");
const QString kNodeKey = QStringLiteral("line/node");
const QString kTcpAddressKey = QStringLiteral("line/tcp");

// Where the settings file lies, found without reading it: QSettings reads
// its file as it is made, so it asks about a name no file has.
QString SettingsPath() {
  const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganisation),
                        QStringLiteral("talvarc.where"));
  return QFileInfo(probe.fileName()).dir().filePath(QString::fromLatin1(kSettingsApplication) + QStringLiteral(".ini"));
}

// Only a regular file of a size a few settings take is read or written:
// opening a FIFO would block the window before it shows, a device or a huge
// file is not ours. None yet is fine: it is written at close.
bool Usable(const QString& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path.toStdString(), ec);
  if (st.type() == std::filesystem::file_type::not_found) return true;
  if (ec || st.type() != std::filesystem::file_type::regular) return false;
  const std::uintmax_t size = std::filesystem::file_size(path.toStdString(), ec);
  return !ec && size <= kMaxSettingsFileBytes;
}

// The item whose text (or, for the port box, whose number) is the value.
int ItemOf(const QComboBox* box, const QString& value, bool byNumber) {
  if (value.isEmpty()) return -1;
  for (int i = 0; i < box->count(); ++i) {
    const QString item = byNumber ? PortNumberText(box->itemText(i)) : box->itemText(i);
    if (item == value) return i;
  }
  return -1;
}

void Select(QComboBox* box, const QVariant& value, bool byNumber = false) {
  if (!value.isValid()) return;
  const int i = ItemOf(box, value.toString(), byNumber);
  if (i >= 0) box->setCurrentIndex(i);
}

}  // namespace

void RestoreLineSettings(const LineControls& c) {
  const QString path = SettingsPath();
  if (!Usable(path)) return;
  QSettings s(path, QSettings::IniFormat);
  Select(c.speed, s.value(kSpeedKey));
  Select(c.address, s.value(kAddressKey));
  Select(c.port, s.value(kPortKey), true);
  if (s.contains(kGsmKey)) c.gsm->setChecked(s.value(kGsmKey).toBool());
  Select(c.node, s.value(kNodeKey));
  if (s.contains(kTcpAddressKey)) c.tcpAddress->setText(s.value(kTcpAddressKey).toString());
}

void SaveLineSettings(const LineControls& c) {
  const QString path = SettingsPath();
  if (!Usable(path)) return;  // left as it is
  QSettings s(path, QSettings::IniFormat);
  s.setValue(kSpeedKey, c.speed->currentText());
  s.setValue(kAddressKey, c.address->currentText());
  s.setValue(kPortKey, PortNumberText(c.port->currentText()));
  s.setValue(kGsmKey, c.gsm->isChecked());
  s.setValue(kTcpAddressKey, c.tcpAddress->text());
  // Only a node chosen from the list; the box's caption is no node.
  const int node = c.node->currentIndex();
  if (node >= 0 && c.node->itemText(node) == c.node->currentText()) {
    s.setValue(kNodeKey, c.node->currentText());
  }
  s.sync();
}

}  // namespace talvik
