/*
 * Runs serial ports through QSerialPort, with one slot for each value a port number can take, so
 * the number indexes the arrays directly. An open picks the device, sets up the port and records
 * either the opened device or a diagnosis of the refusal. Sends block under a deadline of their
 * own, while receives go through the shared wait_ by way of a small adapter over the slot. A close
 * raises the slot's generation but keeps the QSerialPort object, which a receive further up the
 * stack may still be using.
 */
#include "qt_serial_library.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <cerrno>

#include "platform_paths.h"
#include "port_open_probe.h"
#include "serial_open_errno.h"

namespace talvik {

namespace {

// The codes of the serial library's open call, by value.
constexpr std::array<QSerialPort::Parity, 5> kParityByCode{
    QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity, QSerialPort::MarkParity,
    QSerialPort::SpaceParity};
// Qt's own values run differently (OneAndHalfStop is 3, TwoStop is 2), so a code is looked up here
// and never cast.
constexpr std::array<QSerialPort::StopBits, 3> kStopBitsByCode{
    QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};

// A send may take its wire time plus this before we give up on it.
constexpr std::int64_t kSendSlackMs = 1000;

// Errors that close the port as lost; others, such as TimeoutError, leave it open.
bool IsLineFailure(QSerialPort::SerialPortError e) {
  return e == QSerialPort::ReadError || e == QSerialPort::ResourceError || e == QSerialPort::WriteError;
}

}  // namespace

// platformMapping_ tests the member, not the moved-from parameter, which works because mapper_ is
// declared before it.
QtSerialLibrary::QtSerialLibrary(DeviceMapper mapper) : mapper_(std::move(mapper)), platformMapping_(!mapper_) {}

void QtSerialLibrary::UseDevice(std::uint8_t port, std::string device) { chosenDevices_[port] = std::move(device); }

// A device chosen by UseDevice wins over either mapping.
PortMapping QtSerialLibrary::Map(std::uint8_t port) const {
  if (!chosenDevices_[port].empty()) return PortMapping{chosenDevices_[port], {}, PortLink::kFixed};
  if (platformMapping_) return MapSerialPort(port);
  return PortMapping{mapper_(port), {}, PortLink::kFixed};
}

PortOpenDiagnosis QtSerialLibrary::OpenFailure(std::uint8_t port) const {
  PortOpenDiagnosis why = slots_[port].whyNotOpen;
  why.port = port;
  return why;
}

int QtSerialLibrary::Refuse(Slot& slot, std::uint8_t port, const PortMapping& mapping, int openErrno,
                            const std::string& text) {
  slot.whyNotOpen = DiagnosePortOpen(port, mapping, openErrno, text);
  return -1;
}

// Signals are cut before the close, whose aboutToClose would otherwise call Wake during teardown.
QtSerialLibrary::~QtSerialLibrary() {
  for (Slot& slot : slots_) {
    if (slot.serial) {
      QObject::disconnect(slot.serial.get(), nullptr, nullptr, nullptr);
      slot.serial->close();
    }
  }
}

void QtSerialLibrary::SetResponsiveWait(bool on) { wait_.SetResponsive(on); }

bool QtSerialLibrary::IsOpen(std::uint8_t port) const { return OpenPort(port) != nullptr; }

int QtSerialLibrary::OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits,
                             std::uint8_t parityCode, std::uint8_t stopBitsCode) {
  Slot& slot = slots_[port];
  // Even when the port is reopened at once, the raised generation ends a receive still waiting on
  // the earlier opening.
  if (OpenPort(port) != nullptr) ClosePort(slot);
  slot.whyNotOpen = PortOpenDiagnosis{};
  slot.lost = false;
  const PortMapping mapping = Map(port);
  const std::string& device = mapping.device;
  // Keeps the table lookups below in range: parity code 4 passes, 5 is refused with EINVAL.
  if (dataBits < 5 || dataBits > 8 || parityCode >= kParityByCode.size() || stopBitsCode >= kStopBitsByCode.size()) {
    return Refuse(slot, port, mapping, EINVAL, {});
  }
  if (device.empty()) return Refuse(slot, port, mapping, 0, {});
  // Signals are connected once, together with the object; doing it at each open would pile up
  // duplicate calls to Wake.
  if (!slot.serial) {
    slot.serial = std::make_unique<QSerialPort>();
    QSerialPort* s = slot.serial.get();
    // A responsive wait wakes on anything that can end it.
    QObject::connect(s, &QSerialPort::readyRead, [this] { wait_.Wake(); });
    QObject::connect(s, &QSerialPort::errorOccurred, [this] { wait_.Wake(); });
    QObject::connect(s, &QSerialPort::aboutToClose, [this] { wait_.Wake(); });
  }
  QSerialPort& s = *slot.serial;
  s.setPortName(QString::fromStdString(device));
  s.setBaudRate(static_cast<qint32>(baud));
  s.setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
  s.setParity(kParityByCode[parityCode]);
  s.setStopBits(kStopBitsByCode[stopBitsCode]);
  s.setFlowControl(QSerialPort::NoFlowControl);
  if (!s.open(QIODevice::ReadWrite)) {
    // Read before any other call can change errno.
    const int errnoAfterOpen = errno;
    const int openErrno = SerialOpenErrno(s, errnoAfterOpen);
    const std::string text = s.errorString().toStdString();
    // Only after the error and its text have been read, since this wipes both.
    s.clearError();
    return Refuse(slot, port, mapping, openErrno, text);
  }
  slot.baud = baud;
  slot.openedDevice = device;
  // Line converters powered from the modem lines want them raised; a
  // pseudo-terminal has none and refuses, which is of no consequence.
  s.setDataTerminalReady(true);
  s.setRequestToSend(true);
  // An error left by the two modem line calls would otherwise still be there when a send or
  // receive checks the port.
  s.clearError();
  return 0;
}

int QtSerialLibrary::CloseCom(std::uint8_t port) {
  if (OpenPort(port) != nullptr) ClosePort(slots_[port]);
  return 0;
}

// Needs an existing slot.serial. The generation rises before close(), so it is already new when
// aboutToClose wakes the waits.
void QtSerialLibrary::ClosePort(Slot& slot) {
  // The object stays: a receive waiting on it inside a nested event loop
  // notices the new generation and returns.
  ++slot.generation;
  slot.serial->close();
  slot.serial->clearError();
}

// The flag outlives a later CloseCom, which finds the port closed and does nothing; the next
// OpenCom resets it.
void QtSerialLibrary::LosePort(Slot& slot) {
  ClosePort(slot);
  slot.lost = true;
}

bool QtSerialLibrary::DeviceLost(std::uint8_t port) const { return slots_[port].lost; }

QSerialPort* QtSerialLibrary::OpenPort(std::uint8_t port) const {
  const Slot& slot = slots_[port];
  return slot.serial && slot.serial->isOpen() ? slot.serial.get() : nullptr;
}

int QtSerialLibrary::SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) {
  QSerialPort* s = OpenPort(port);
  if (s == nullptr) return -1;
  const Slot& slot = slots_[port];
  // Ten bits a byte, rounded up: 11 bytes at 9600 baud give 110000 / 9600, so 12 ms and a deadline
  // of 1012 ms. A zero baud skips the division.
  const std::int64_t wireMs = slot.baud > 0 ? (std::int64_t{count} * 10 * 1000 + slot.baud - 1) / slot.baud : 0;
  const QDeadlineTimer deadline(kSendSlackMs + wireMs, Qt::PreciseTimer);
  const qint64 written = s->write(reinterpret_cast<const char*>(data), count);
  if (written != count) {
    if (IsLineFailure(s->error())) LosePort(slots_[port]);
    return -1;
  }
  // One wait may see only part of the bytes out, so the loop goes on with whatever time is left.
  while (s->bytesToWrite() > 0) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0 || !s->waitForBytesWritten(static_cast<int>(left))) break;
  }
  const bool done = s->bytesToWrite() == 0;
  // Running out of time alone gives -1 but keeps the port open.
  if (!done && IsLineFailure(s->error())) LosePort(slots_[port]);
  if (s->isOpen()) s->clearError();
  return done ? count : -1;
}

std::int16_t QtSerialLibrary::ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs,
                                            std::uint16_t count, std::uint16_t* report) {
  std::uint16_t scratch = 0;
  std::uint16_t& word = report != nullptr ? *report : scratch;
  QSerialPort* s = OpenPort(port);
  if (s == nullptr) {
    word = kReceivePortError;
    return -1;
  }
  // A pseudo-terminal whose far end is gone reports a read error and stays
  // open; the waiting closes it then, so later calls fail at once.
  class SerialLine final : public WaitedLine {
   public:
    SerialLine(QtSerialLibrary& library, Slot& slot) : library_(library), slot_(slot) {}
    QIODevice& Device() override { return *slot_.serial; }
    std::uint32_t Generation() const override { return slot_.generation; }
    bool IsOpen() const override { return slot_.serial->isOpen(); }
    // Any error but a time-out stays set, because Failed reads it afterwards.
    void BlockingWait(int ms) override {
      // Only a time-out is an ordinary outcome here.
      if (!slot_.serial->waitForReadyRead(ms) && slot_.serial->error() == QSerialPort::TimeoutError)
        slot_.serial->clearError();
    }
    bool Failed() override { return IsLineFailure(slot_.serial->error()); }
    void Close() override { library_.LosePort(slot_); }  // the device is gone

   private:
    QtSerialLibrary& library_;
    Slot& slot_;
  };
  // The references stay good through nested event loops: slots_ is a fixed array and a close never
  // destroys the serial object.
  SerialLine line(*this, slots_[port]);
  return wait_.Receive(line, buffer, timeoutMs, count, word);
}

}  // namespace talvik
