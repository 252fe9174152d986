#pragma once
// A serial layer in front of another that lets a stop signal end the job
// between exchanges: once a stop is asked for, the next request to leave is
// refused with JobAborted, so the exchange under way gets its answer and no
// new one starts. Disarmed, it passes everything on (the hang-up after a stop).
#include <atomic>
#include <cstdint>

#include "job_host.h"
#include "serial_library.h"

namespace talvik::poll {

// The stop signal's number, 0 until one came: written by the signal handler
// and read by every line's thread, so a lock-free atomic, safe for both.
using StopFlag = std::atomic<int>;
static_assert(StopFlag::is_always_lock_free);

class StoppableLine : public SerialLibrary {
 public:
  StoppableLine(SerialLibrary& line, const StopFlag& stopSignal)
      : line_(&line), stopSignal_(stopSignal) {}

  // The line behind: a node over TCP has one of its own for its session.
  SerialLibrary& Line() const { return *line_; }
  void SetLine(SerialLibrary& line) { line_ = &line; }

  void Disarm() { armed_ = false; }
  void Arm() { armed_ = true; }  // each meter's jobs anew
  bool StopRequested() const { return stopSignal_ != 0; }
  int StopSignal() const { return stopSignal_; }
  // 11-byte frames sent: the exchange attempts so far.
  long FramesSent() const { return framesSent_; }

  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parityCode,
              std::uint8_t stopBitsCode) override {
    return line_->OpenCom(port, baud, dataBits, parityCode, stopBitsCode);
  }
  int CloseCom(std::uint8_t port) override { return line_->CloseCom(port); }
  int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) override;
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs, std::uint16_t count,
                             std::uint16_t* report) override {
    return line_->ReceiveBinary(port, buffer, timeoutMs, count, report);
  }
  bool DeviceLost(std::uint8_t port) const override { return line_->DeviceLost(port); }
  std::string OpenedDevice(std::uint8_t port) const override { return line_->OpenedDevice(port); }
  PortOpenDiagnosis OpenFailure(std::uint8_t port) const override { return line_->OpenFailure(port); }

 private:
  SerialLibrary* line_;
  const StopFlag& stopSignal_;
  bool armed_ = true;
  long framesSent_ = 0;
};

}  // namespace talvik::poll
