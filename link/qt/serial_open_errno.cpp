#include "serial_open_errno.h"

#include <QSerialPort>
#include <QString>

#include <cerrno>
#include <cstring>

namespace talvik {

int SerialOpenErrno(const QSerialPort& port, int errnoAfterOpen) {
  const QString text = port.errorString();
  switch (port.error()) {
    case QSerialPort::PermissionError:
      if (text.contains(QLatin1String("creating lock file"))) return 0;  // no lock folder to write: its words tell
      if (text == QString::fromLocal8Bit(std::strerror(EACCES)) || text == QLatin1String("Permission denied")) {
        return EACCES;
      }
      return EBUSY;  // the device's own EBUSY, or the lock step ("... while locking the device")
    case QSerialPort::DeviceNotFoundError:
      return errnoAfterOpen == ENODEV || errnoAfterOpen == ENXIO ? errnoAfterOpen : ENOENT;
    default:
      return errnoAfterOpen;
  }
}

}  // namespace talvik
