/*
 * Keeps the line settings as system codes and drives one slot of the serial layer with them. Each
 * setter stores its value and goes through Apply, which reconfigures an open port at once, while a
 * closed port gets the stored values from open. When open, Apply or write fails, NoteSystemError
 * saves the system's text, which errorString returns until the next failure replaces it.
 */
#include "win_comm_port.h"

#include <windows.h>

#include <vector>

namespace modemprep {

namespace {

// The serial layer's codes (the system's own numbers) of Qt's enums.
std::uint8_t ParityCode(QSerialPort::Parity p) {
  switch (p) {
    case QSerialPort::OddParity: return ODDPARITY;
    case QSerialPort::EvenParity: return EVENPARITY;
    case QSerialPort::MarkParity: return MARKPARITY;
    case QSerialPort::SpaceParity: return SPACEPARITY;
    default: return NOPARITY;
  }
}

std::uint8_t StopCode(QSerialPort::StopBits s) {
  switch (s) {
    case QSerialPort::OneAndHalfStop: return ONE5STOPBITS;
    case QSerialPort::TwoStop: return TWOSTOPBITS;
    default: return ONESTOPBIT;
  }
}

}  // namespace

// The lambda holds this object's address and reads the name when the layer asks for it, so the
// object must stay where it was built.
WinCommPort::WinCommPort() : serial_([this](std::uint8_t) { return name_.toStdString(); }) {}

void WinCommPort::NoteSystemError() {
  wchar_t* text = nullptr;
  // The system error code is read here, so callers come straight from the failed call, before
  // another system call can change it. FormatMessageW allocates the buffer, hence LocalFree, which
  // accepts the null pointer left by a failure.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  error_ = n > 0 ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed() : QStringLiteral("Unknown error");
  LocalFree(text);
}

bool WinCommPort::open(QIODevice::OpenMode) {
  if (serial_.OpenCom(kSlot, static_cast<std::uint32_t>(baud_), dataBits_, parityCode_, stopCode_) == 0) return true;
  NoteSystemError();
  return false;
}

void WinCommPort::close() { serial_.CloseCom(kSlot); }

bool WinCommPort::Apply() {
  // A closed port counts as success: the value is already stored and waits for open.
  if (!isOpen() || serial_.Configure(kSlot, static_cast<std::uint32_t>(baud_), dataBits_, parityCode_, stopCode_))
    return true;
  NoteSystemError();
  return false;
}

bool WinCommPort::setBaudRate(qint32 baud) {
  baud_ = baud;
  return Apply();
}

bool WinCommPort::setParity(QSerialPort::Parity parity) {
  parityCode_ = ParityCode(parity);
  return Apply();
}

bool WinCommPort::setDataBits(QSerialPort::DataBits dataBits) {
  dataBits_ = static_cast<std::uint8_t>(dataBits);
  return Apply();
}

bool WinCommPort::setStopBits(QSerialPort::StopBits stopBits) {
  stopCode_ = StopCode(stopBits);
  return Apply();
}

qint64 WinCommPort::write(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  qint64 done = 0;
  // The serial layer sends at most 65535 bytes a call.
  while (done < bytes.size()) {
    // 70000 bytes go out as 65535 and then 4465; a failed later piece gives -1 though earlier ones
    // were sent.
    const auto chunk = static_cast<std::uint16_t>(std::min<qint64>(bytes.size() - done, 0xFFFF));
    if (serial_.SendBinary(kSlot, data + done, chunk) != chunk) {
      NoteSystemError();
      return -1;
    }
    done += chunk;
  }
  return done;
}

QByteArray WinCommPort::read(qint64 maxSize) {
  QByteArray out;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<qint64>(maxSize, 0x7FFF)));
  while (static_cast<qint64>(out.size()) < maxSize) {
    // A zero time-out: only what has arrived.
    const auto want = static_cast<std::uint16_t>(std::min<qint64>(maxSize - out.size(), 0x7FFF));
    const std::int16_t n = serial_.ReceiveBinary(kSlot, buf.data(), 0, want, nullptr);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(buf.data()), n);
    // Fewer bytes than asked for means nothing more is waiting, so another call is spared.
    if (n < want) break;
  }
  return out;
}

}  // namespace modemprep
