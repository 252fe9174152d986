#include "qt_serial_library.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QString>
#include <QTimer>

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
constexpr std::array<QSerialPort::StopBits, 3> kStopBitsByCode{
    QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};

// A send may take its wire time plus this before we give up on it.
constexpr std::int64_t kSendSlackMs = 1000;

bool IsLineFailure(QSerialPort::SerialPortError e) {
  return e == QSerialPort::ReadError || e == QSerialPort::ResourceError || e == QSerialPort::WriteError;
}

}  // namespace

// A local event loop and its deadline timer, one per nesting depth of
// responsive waits, made once and reused.
struct QtSerialLibrary::Waiter {
  QEventLoop loop;
  QTimer timer;
  bool waiting = false;
  Waiter() {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  }
};

QtSerialLibrary::QtSerialLibrary(DeviceMapper mapper) : mapper_(std::move(mapper)), platformMapping_(!mapper_) {}

void QtSerialLibrary::UseDevice(std::uint8_t port, std::string device) { chosenDevices_[port] = std::move(device); }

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

QtSerialLibrary::~QtSerialLibrary() {
  for (Slot& slot : slots_) {
    if (slot.serial) {
      QObject::disconnect(slot.serial.get(), nullptr, nullptr, nullptr);
      slot.serial->close();
    }
  }
}

void QtSerialLibrary::SetResponsiveWait(bool on) { responsive_ = on; }

bool QtSerialLibrary::IsOpen(std::uint8_t port) const { return OpenPort(port) != nullptr; }

int QtSerialLibrary::OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits,
                             std::uint8_t parityCode, std::uint8_t stopBitsCode) {
  Slot& slot = slots_[port];
  if (OpenPort(port) != nullptr) ClosePort(slot);
  slot.whyNotOpen = PortOpenDiagnosis{};
  const PortMapping mapping = Map(port);
  const std::string& device = mapping.device;
  if (dataBits < 5 || dataBits > 8 || parityCode >= kParityByCode.size() || stopBitsCode >= kStopBitsByCode.size()) {
    return Refuse(slot, port, mapping, EINVAL, {});
  }
  if (device.empty()) return Refuse(slot, port, mapping, 0, {});
  if (!slot.serial) {
    slot.serial = std::make_unique<QSerialPort>();
    QSerialPort* s = slot.serial.get();
    // A responsive wait wakes on anything that can end it.
    QObject::connect(s, &QSerialPort::readyRead, [this] { WakeWaiters(); });
    QObject::connect(s, &QSerialPort::errorOccurred, [this] { WakeWaiters(); });
    QObject::connect(s, &QSerialPort::aboutToClose, [this] { WakeWaiters(); });
  }
  QSerialPort& s = *slot.serial;
  s.setPortName(QString::fromStdString(device));
  s.setBaudRate(static_cast<qint32>(baud));
  s.setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
  s.setParity(kParityByCode[parityCode]);
  s.setStopBits(kStopBitsByCode[stopBitsCode]);
  s.setFlowControl(QSerialPort::NoFlowControl);
  if (!s.open(QIODevice::ReadWrite)) {
    const int errnoAfterOpen = errno;
    const int openErrno = SerialOpenErrno(s, errnoAfterOpen);
    const std::string text = s.errorString().toStdString();
    s.clearError();
    return Refuse(slot, port, mapping, openErrno, text);
  }
  slot.baud = baud;
  // Line converters powered from the modem lines want them raised; a
  // pseudo-terminal has none and refuses, which is of no consequence.
  s.setDataTerminalReady(true);
  s.setRequestToSend(true);
  s.clearError();
  return 0;
}

int QtSerialLibrary::CloseCom(std::uint8_t port) {
  if (OpenPort(port) != nullptr) ClosePort(slots_[port]);
  return 0;
}

void QtSerialLibrary::ClosePort(Slot& slot) {
  // The object stays: a receive waiting on it inside a nested event loop
  // notices the new generation and returns.
  ++slot.generation;
  slot.serial->close();
  slot.serial->clearError();
}

QSerialPort* QtSerialLibrary::OpenPort(std::uint8_t port) const {
  const Slot& slot = slots_[port];
  return slot.serial && slot.serial->isOpen() ? slot.serial.get() : nullptr;
}

int QtSerialLibrary::SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) {
  QSerialPort* s = OpenPort(port);
  if (s == nullptr) return -1;
  const Slot& slot = slots_[port];
  const std::int64_t wireMs = slot.baud > 0 ? (std::int64_t{count} * 10 * 1000 + slot.baud - 1) / slot.baud : 0;
  const QDeadlineTimer deadline(kSendSlackMs + wireMs, Qt::PreciseTimer);
  const qint64 written = s->write(reinterpret_cast<const char*>(data), count);
  if (written != count) {
    if (IsLineFailure(s->error())) ClosePort(slots_[port]);
    return -1;
  }
  while (s->bytesToWrite() > 0) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0 || !s->waitForBytesWritten(static_cast<int>(left))) break;
  }
  const bool done = s->bytesToWrite() == 0;
  if (!done && IsLineFailure(s->error())) ClosePort(slots_[port]);
  if (s->isOpen()) s->clearError();
  return done ? count : -1;
}

void QtSerialLibrary::WakeWaiters() {
  // Every waiting loop re-checks its own port; an outer one whose bytes came
  // during an inner wait must not sleep on to its deadline.
  for (std::size_t i = 0; i < depth_; ++i) {
    if (waiters_[i]->waiting) waiters_[i]->loop.quit();
  }
}

void QtSerialLibrary::WaitResponsive(std::int64_t remainingMs) {
  if (depth_ == waiters_.size()) waiters_.push_back(std::make_unique<Waiter>());
  Waiter& w = *waiters_[depth_];
  ++depth_;
  w.waiting = true;
  w.timer.start(static_cast<int>(remainingMs));
  w.loop.exec(QEventLoop::AllEvents);
  w.timer.stop();
  w.waiting = false;
  --depth_;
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
  Slot& slot = slots_[port];
  const std::uint32_t generation = slot.generation;
  const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  const bool responsive = responsive_ && QCoreApplication::instance() != nullptr;
  qint64 got = 0;
  bool failed = false;
  auto take = [&] {
    const qint64 n = s->read(reinterpret_cast<char*>(buffer) + got, count - got);
    if (n > 0) got += n;
  };
  take();
  while (got < count) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) break;
    if (responsive) {
      WaitResponsive(left);
      if (slot.generation != generation || !s->isOpen()) {  // closed while we waited
        failed = true;
        break;
      }
    } else if (!s->waitForReadyRead(static_cast<int>(left))) {
      // Only a time-out is an ordinary outcome here.
      if (s->error() == QSerialPort::TimeoutError) s->clearError();
    }
    take();
    if (IsLineFailure(s->error())) {
      // The far end is gone (a pseudo-terminal reports a read error and
      // stays open): close, so later calls fail at once.
      ClosePort(slot);
      failed = true;
      break;
    }
  }
  return ReceiveOutcome(static_cast<std::uint64_t>(got), static_cast<std::uint64_t>(count), failed, word);
}

}  // namespace talvik
