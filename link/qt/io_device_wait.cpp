#include "io_device_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include "serial_library.h"

namespace talvik {

// A local event loop and its deadline timer, one per nesting depth of
// responsive waits, made once and reused.
struct IoDeviceWait::Waiter {
  QEventLoop loop;
  QTimer timer;
  bool waiting = false;
  Waiter() {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  }
};

IoDeviceWait::IoDeviceWait() = default;
IoDeviceWait::~IoDeviceWait() = default;

bool IoDeviceWait::Responsive() const { return responsive_ && QCoreApplication::instance() != nullptr; }

void IoDeviceWait::Wake() {
  // Every waiting loop re-checks its own line; an outer one whose bytes came
  // during an inner wait must not sleep on to its deadline.
  for (std::size_t i = 0; i < depth_; ++i) {
    if (waiters_[i]->waiting) waiters_[i]->loop.quit();
  }
}

void IoDeviceWait::WaitInEventLoop(std::int64_t ms) {
  if (depth_ == waiters_.size()) waiters_.push_back(std::make_unique<Waiter>());
  Waiter& w = *waiters_[depth_];
  ++depth_;
  w.waiting = true;
  w.timer.start(static_cast<int>(ms));
  w.loop.exec(QEventLoop::AllEvents);
  w.timer.stop();
  w.waiting = false;
  --depth_;
}

std::int16_t IoDeviceWait::Receive(WaitedLine& line, std::uint8_t* buffer, std::uint16_t timeoutMs,
                                   std::uint16_t count, std::uint16_t& word) {
  QIODevice& device = line.Device();
  const std::uint32_t generation = line.Generation();
  const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  const bool responsive = Responsive();
  qint64 got = 0;
  bool failed = false;
  auto take = [&] {
    const qint64 n = device.read(reinterpret_cast<char*>(buffer) + got, count - got);
    if (n > 0) got += n;
  };
  take();
  while (got < count) {
    if (line.Failed()) {
      line.Close();
      failed = true;
      break;
    }
    const qint64 left = deadline.remainingTime();
    if (left <= 0) break;
    if (responsive) {
      WaitInEventLoop(left);
      if (line.Generation() != generation || !line.IsOpen()) {  // closed while we waited
        failed = true;
        break;
      }
    } else {
      line.BlockingWait(static_cast<int>(left));
    }
    take();
  }
  return ReceiveOutcome(static_cast<std::uint64_t>(got), static_cast<std::uint64_t>(count), failed, word);
}

}  // namespace talvik
