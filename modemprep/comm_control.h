#pragma once
// A small communications control in the manner of MSComm: the window sets
// properties and the control does the rest. Polled only: it raises no events.
// Errors of the serial layer are thrown as CommError with that layer's text;
// a port that will not open, with the reason and what to do, in Russian.
#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QVariant>

#include <stdexcept>
#include <string>

#include "platform_paths.h"

#ifdef _WIN32
#include "win_comm_port.h"
#endif

namespace modemprep {

#ifdef _WIN32
using CommPortDevice = WinCommPort;  // our Win32 serial layer
#else
using CommPortDevice = QSerialPort;
#endif

class CommError : public std::runtime_error {
 public:
  explicit CommError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& Text() const { return text_; }

 private:
  QString text_;
};

enum class InputModeKind { Text = 0, Binary = 1 };

class CommControl {
 public:
  CommControl();
  CommControl(const CommControl&) = delete;
  CommControl& operator=(const CommControl&) = delete;

  // COM port number 1..255; on an open port the new number takes effect at
  // the next PortOpen(true).
  int CommPort() const { return commPort_; }
  void SetCommPort(int port);

  // "baud,parity,data,stop", e.g. "9600,N,8,1"; applied at once when open.
  QString Settings() const { return settings_; }
  void SetSettings(const QString& settings);

  int InputLen() const { return inputLen_; }  // 0: Input returns everything
  void SetInputLen(int length);
  int RThreshold() const { return rThreshold_; }  // kept only: no events
  void SetRThreshold(int threshold);
  int SThreshold() const { return sThreshold_; }  // kept only: no events
  void SetSThreshold(int threshold);
  InputModeKind InputMode() const { return inputMode_; }
  void SetInputMode(InputModeKind mode) { inputMode_ = mode; }
  int InBufferSize() const { return inBufferSize_; }
  void SetInBufferSize(int size);
  int OutBufferSize() const { return outBufferSize_; }  // Qt queues without a cap
  void SetOutBufferSize(int size);
  bool NullDiscard() const { return nullDiscard_; }
  void SetNullDiscard(bool discard) { nullDiscard_ = discard; }

  // true opens the device of CommPort (no-op when that port is already open,
  // reopen when CommPort changed since); false closes.
  bool PortOpen() const { return port_.isOpen(); }
  void SetPortOpen(bool open);

  // Kept as set; a line that cannot carry RTS (a pseudo-terminal) is ignored.
  bool RTSEnable() const { return rtsEnable_; }
  void SetRTSEnable(bool enable);

  // Queues the text's bytes and pushes them to the device at once.
  void SetOutput(const QString& text);
  // Bytes waiting in the receive buffer; 0 while no port is open.
  int InBufferCount();
  // Waiting bytes (InputLen of them, or all), removed: text in text mode,
  // bytes in binary mode.
  QVariant Input();

  // Line text <-> bytes: code page 1251, one byte a character.
  static QByteArray BytesFromText(const QString& text);
  static QString TextFromBytes(const QByteArray& bytes);

 private:
  struct LineSettings {
    qint32 baud;
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
  };
  static LineSettings ParseSettings(const QString& settings);
  static QString OpenFailureText(unsigned port, const talvik::PortMapping& mapping, int openErrno,
                                 const std::string& layerText);
  void ApplyLineSettings();
  void ApplyRts();
  void PullWaiting();

  CommPortDevice port_;
  QByteArray received_;  // our receive buffer, at most InBufferSize bytes
  int commPort_ = 1;
  int openedPort_ = 0;
  QString settings_ = QStringLiteral("9600,N,8,1");
  LineSettings line_ = ParseSettings(settings_);
  int inputLen_ = 0;
  int rThreshold_ = 0;
  int sThreshold_ = 0;
  InputModeKind inputMode_ = InputModeKind::Text;
  int inBufferSize_ = 1024;
  int outBufferSize_ = 512;
  bool nullDiscard_ = false;
  bool rtsEnable_ = false;
};

}  // namespace modemprep
