#pragma once
// The waiting of the Qt lines, on any QIODevice (a serial port, a TCP
// socket): a receive that returns as soon as its bytes are in or at its
// time-out, a send that returns once its bytes are out, and the choice of
// blocking waits (headless) or waits in a local event loop (window).
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace talvik {

// One open line as the waiting sees it; the line kind says what a failure is.
class WaitedLine {
 public:
  virtual QIODevice& Device() = 0;
  // Rises at every close: a receive waiting in an event loop sees it.
  virtual std::uint32_t Generation() const = 0;
  virtual bool IsOpen() const = 0;
  // Waits for bytes without an event loop; an ordinary time-out leaves no error.
  virtual void BlockingWait(int ms) = 0;
  // The far end is gone: nothing more will arrive (bytes already in are read first).
  virtual bool Failed() = 0;
  // Closes the line so that later calls fail at once.
  virtual void Close() = 0;

 protected:
  ~WaitedLine() = default;
};

class IoDeviceWait {
 public:
  IoDeviceWait();
  ~IoDeviceWait();
  IoDeviceWait(const IoDeviceWait&) = delete;
  IoDeviceWait& operator=(const IoDeviceWait&) = delete;

  // On: a receive waits in a local event loop, so the window keeps painting
  // and its timers and clicks run; a close from inside that loop ends the
  // waiting receive at once. Without a QCoreApplication the waits block.
  void SetResponsive(bool on) { responsive_ = on; }
  bool Responsive() const;
  // Every waiting loop looks at its line again: connect the device's
  // signals that can end a wait (bytes, an error, a close) to this.
  void Wake();
  // A local event loop for at most ms, ended early by Wake.
  void WaitInEventLoop(std::int64_t ms);

  // The serial library's receive on an open line (result and report word as
  // ReceiveOutcome gives them); bytes beyond count stay queued.
  std::int16_t Receive(WaitedLine& line, std::uint8_t* buffer, std::uint16_t timeoutMs, std::uint16_t count,
                       std::uint16_t& word);

 private:
  struct Waiter;
  bool responsive_ = false;
  std::vector<std::unique_ptr<Waiter>> waiters_;  // one per nesting depth, reused
  std::size_t depth_ = 0;
};

}  // namespace talvik
