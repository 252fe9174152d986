#pragma once
// Windows: the port under the communications control, on our Win32 serial
// layer. It offers the few QSerialPort calls the control makes, by the same
// names, so the control's code is one for both platforms.
#include <QByteArray>
#include <QIODevice>
#include <QSerialPort>
#include <QString>

#include "win_serial_library.h"

namespace modemprep {

class WinCommPort {
 public:
  WinCommPort();
  void setPortName(const QString& name) { name_ = name; }
  void setFlowControl(QSerialPort::FlowControl) {}  // always none
  bool open(QIODevice::OpenMode mode);
  bool isOpen() const { return serial_.IsOpen(kSlot); }
  void close();
  bool setBaudRate(qint32 baud);
  bool setParity(QSerialPort::Parity parity);
  bool setDataBits(QSerialPort::DataBits dataBits);
  bool setStopBits(QSerialPort::StopBits stopBits);
  bool setRequestToSend(bool on) { return serial_.SetRequestToSend(kSlot, on); }
  QString errorString() const { return error_; }
  void clearError() {}
  qint64 write(const QByteArray& bytes);
  bool flush() { return true; }  // a send returns once the bytes are out
  bool waitForReadyRead(int) { return false; }  // read takes what has come
  QByteArray read(qint64 maxSize);

 private:
  static constexpr std::uint8_t kSlot = 1;
  bool Apply();
  void NoteSystemError();

  talvik::WinSerialLibrary serial_;
  QString name_;
  QString error_;
  qint32 baud_ = 9600;
  std::uint8_t dataBits_ = 8;
  std::uint8_t parityCode_ = 0;
  std::uint8_t stopCode_ = 0;
};

}  // namespace modemprep
