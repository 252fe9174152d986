/*
 * Turns property-style calls into work on one serial port: setters check and store values, and
 * line settings and RTS are also applied when the port is open. Opening maps the port number to a
 * device, opens it and applies the stored settings; failures are thrown as CommError. Received
 * bytes move from the port into received_ when InBufferCount or Input polls, and Input removes
 * what it returns. commPort_ is the number asked for, openedPort_ the one in use, and the two may
 * differ until the next open.
 */
#include "comm_control.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>

#include "cp1251.h"
#include "platform_paths.h"
#include "port_open_diagnosis.h"
#include "port_open_probe.h"
#ifndef _WIN32
#include "serial_open_errno.h"
#endif

namespace modemprep {

namespace {

const QString kInvalidValue = QStringLiteral("Invalid property value");
const QString kPortNotOpen = QStringLiteral("Operation valid only when the port is open");

// Hands the value back so that a setter assigns only after the check; a throw leaves the old
// property in place.
int CheckedNonNegative(int value) {
  if (value < 0) throw CommError(kInvalidValue);
  return value;
}

}  // namespace

CommControl::CommControl() = default;

void CommControl::SetCommPort(int port) {
  if (port < 1 || port > 255) throw CommError(kInvalidValue);
  commPort_ = port;
}

// Returns a complete set or throws, so a caller keeps its old settings on bad text. Blanks around
// a part and small parity letters pass: " 9600, n,8,1" gives 9600 baud, no parity, 8 data bits and
// one stop bit.
CommControl::LineSettings CommControl::ParseSettings(const QString& settings) {
  const QStringList parts = settings.split(u',');
  // Empty parts count: "9600,N,8" has three and "9600,N,8,1," has five, and both are refused.
  if (parts.size() != 4) throw CommError(kInvalidValue);
  bool ok = false;
  LineSettings line{};
  line.baud = parts[0].trimmed().toInt(&ok);
  if (!ok || line.baud <= 0) throw CommError(kInvalidValue);

  const QString parity = parts[1].trimmed().toUpper();
  if (parity == u"N") line.parity = QSerialPort::NoParity;
  else if (parity == u"E") line.parity = QSerialPort::EvenParity;
  else if (parity == u"O") line.parity = QSerialPort::OddParity;
  else if (parity == u"M") line.parity = QSerialPort::MarkParity;
  else if (parity == u"S") line.parity = QSerialPort::SpaceParity;
  else throw CommError(kInvalidValue);

  const int dataBits = parts[2].trimmed().toInt(&ok);
  if (!ok || dataBits < 5 || dataBits > 8) throw CommError(kInvalidValue);
  // The enumerators have the bit counts 5 to 8 as their values, so the cast holds after the range
  // check.
  line.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

  // Compared as text, not as a number: "1.0" is refused.
  const QString stop = parts[3].trimmed();
  if (stop == u"1") line.stopBits = QSerialPort::OneStop;
  else if (stop == u"1.5") line.stopBits = QSerialPort::OneAndHalfStop;
  else if (stop == u"2") line.stopBits = QSerialPort::TwoStop;
  else throw CommError(kInvalidValue);
  return line;
}

void CommControl::SetSettings(const QString& settings) {
  // Parsing comes first, so bad text leaves line_ and settings_ as they were. If an open port then
  // refuses the line, both already hold the new values.
  line_ = ParseSettings(settings);
  settings_ = settings;
  if (port_.isOpen()) ApplyLineSettings();
}

void CommControl::SetInputLen(int length) { inputLen_ = CheckedNonNegative(length); }
void CommControl::SetRThreshold(int threshold) { rThreshold_ = CheckedNonNegative(threshold); }
void CommControl::SetSThreshold(int threshold) { sThreshold_ = CheckedNonNegative(threshold); }

void CommControl::SetInBufferSize(int size) {
  // A size of 0 would leave PullWaiting no room for a single byte.
  if (size <= 0) throw CommError(kInvalidValue);
  inBufferSize_ = size;
}

void CommControl::SetOutBufferSize(int size) {
  if (size <= 0) throw CommError(kInvalidValue);
  outBufferSize_ = size;
}

// Stops at the first setting refused; those before it may already be in force.
void CommControl::ApplyLineSettings() {
  // A pseudo-terminal takes any speed; a real port that refuses one says so.
  if (!port_.setBaudRate(line_.baud) || !port_.setParity(line_.parity) || !port_.setDataBits(line_.dataBits) ||
      !port_.setStopBits(line_.stopBits)) {
    const QString text = port_.errorString();
    throw CommError(QStringLiteral("COM%1: %2").arg(openedPort_).arg(text));
  }
}

void CommControl::ApplyRts() {
  // A pseudo-terminal has no modem lines; the modem does not need RTS to talk.
  port_.setRequestToSend(rtsEnable_);
  // A refused RTS request leaves an error on the port, which must not linger into later calls.
  port_.clearError();
}

void CommControl::SetPortOpen(bool open) {
  if (!open) {
    if (port_.isOpen()) port_.close();
    // Bytes of a closed session must not turn up in the next one.
    received_.clear();
    openedPort_ = 0;
    return;
  }
  if (port_.isOpen()) {
    // The number may have changed since the open. The same port needs nothing; another one means
    // closing first, as port_ holds one device.
    if (openedPort_ == commPort_) return;
    SetPortOpen(false);
  }
  const unsigned number = static_cast<unsigned>(commPort_);
  const talvik::PortMapping mapping = talvik::MapSerialPort(number);
  if (mapping.device.empty()) throw CommError(OpenFailureText(number, mapping, 0, {}));
  port_.setPortName(QString::fromStdString(mapping.device));
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
#ifdef _WIN32
    const int openErrno = 0;  // the system's own words (errorString) tell why
#else
    // Read at once, before another call can overwrite it.
    const int errnoAfterOpen = errno;
    const int openErrno = talvik::SerialOpenErrno(port_, errnoAfterOpen);
#endif
    // The text is copied before clearError resets it.
    const std::string layerText = port_.errorString().toStdString();
    port_.clearError();
    throw CommError(OpenFailureText(number, mapping, openErrno, layerText));
  }
  // Set before the line settings, because their error message names the port by it.
  openedPort_ = commPort_;
  try {
    ApplyLineSettings();
  } catch (...) {
    // The device is open but the line is not as asked, so it is closed again and PortOpen does not
    // report true; the caller gets the same exception.
    SetPortOpen(false);
    throw;
  }
  ApplyRts();
}

QString CommControl::OpenFailureText(unsigned port, const talvik::PortMapping& mapping, int openErrno,
                                     const std::string& layerText) {
  return QString::fromStdString(
      talvik::PortOpenMessage(talvik::DiagnosePortOpen(port, mapping, openErrno, layerText)));
}

void CommControl::SetRTSEnable(bool enable) {
  rtsEnable_ = enable;
  if (port_.isOpen()) ApplyRts();
}

void CommControl::SetOutput(const QString& text) {
  if (!port_.isOpen()) throw CommError(kPortNotOpen);
  const QByteArray bytes = BytesFromText(text);
  if (port_.write(bytes) != bytes.size()) {
    throw CommError(QStringLiteral("COM%1: %2").arg(openedPort_).arg(port_.errorString()));
  }
  port_.flush();  // to the device now, not at the next turn of the event loop
}

void CommControl::PullWaiting() {
  // The event loop fills QSerialPort's buffer; a zero wait also takes what the
  // device holds right now, so a poll sees every byte that has arrived.
  port_.waitForReadyRead(0);
  // With QSerialPort, a wait that finds nothing sets a time-out error, which is the normal case in
  // a poll.
  port_.clearError();
  // The limit applies to received_ only: with 1000 bytes held of 1024, at most 24 are read now.
  // Room is negative when the size was set below what is held; nothing is dropped then, and
  // reading resumes once Input makes room.
  const qint64 room = inBufferSize_ - received_.size();
  if (room <= 0) return;
  QByteArray fresh = port_.read(room);
  if (nullDiscard_) fresh.replace('\0', QByteArray());
  received_.append(fresh);
}

// Gives 0 on a closed port where Input throws, so a timer can poll it at any time.
int CommControl::InBufferCount() {
  if (!port_.isOpen()) return 0;
  PullWaiting();
  return static_cast<int>(received_.size());
}

QVariant CommControl::Input() {
  if (!port_.isOpen()) throw CommError(kPortNotOpen);
  PullWaiting();
  // Does not wait for more: with InputLen 10 and 4 bytes held, it takes 4.
  const qsizetype take = inputLen_ == 0 ? received_.size() : std::min<qsizetype>(inputLen_, received_.size());
  const QByteArray bytes = received_.left(take);
  received_.remove(0, take);
  if (inputMode_ == InputModeKind::Binary) return bytes;
  return TextFromBytes(bytes);
}

// The modems speak code page 1251; the one converter of the link does it.
QByteArray CommControl::BytesFromText(const QString& text) {
  const std::string bytes = talvik::Cp1251(text.toStdString());
  // The explicit size carries zero bytes through; a bare pointer would end the data at the first
  // one.
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString CommControl::TextFromBytes(const QByteArray& bytes) {
  return QString::fromStdString(talvik::Utf8FromCp1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

}  // namespace modemprep
