#pragma once
// The serial layer of the program on Qt Serial Port: the four operations of
// SerialLibrary over any number of ports open at once, keyed by port number.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io_device_wait.h"
#include "serial_library.h"

class QSerialPort;

namespace talvik {

class QtSerialLibrary : public SerialLibrary {
 public:
  // Device name of a COM port number; empty when the port has none.
  using DeviceMapper = std::function<std::string(std::uint8_t port)>;

  // Default: MapSerialPort, whose link is then named when an open fails.
  explicit QtSerialLibrary(DeviceMapper mapper = {});
  ~QtSerialLibrary() override;
  QtSerialLibrary(const QtSerialLibrary&) = delete;
  QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

  // GUI: a receive waits in a local event loop, so the window keeps painting
  // and its timers and clicks run; a CloseCom from inside that loop is safe
  // and ends the waiting receive at once. Off (the default): plain blocking
  // waits. Without a QCoreApplication the waits block either way.
  void SetResponsiveWait(bool on);

  // Opens (or closes and reopens) the port's device: speed, data bits 5..8,
  // parity code 0 none / 1 odd / 2 even / 3 mark / 4 space, stop-bit code
  // 0 one / 1 one and a half / 2 two, no flow control. 0, or -1 on failure.
  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parityCode,
              std::uint8_t stopBitsCode) override;
  // Does nothing for a port that is not open.
  int CloseCom(std::uint8_t port) override;
  // Returns once every byte is on its way to the line (bounded wait): the
  // count written, or -1.
  int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) override;
  // Returns as soon as count bytes are in or at the time-out; bytes beyond
  // count stay queued for the next read. -1 with report 2 at once for a port
  // that is not open; after a line failure, what arrived (or -1) with report 2.
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs,
                             std::uint16_t count, std::uint16_t* report) override;

  // The system's reason, the device and what to do, looked up when the
  // open failed.
  PortOpenDiagnosis OpenFailure(std::uint8_t port) const override;

  bool IsOpen(std::uint8_t port) const;
  bool DeviceLost(std::uint8_t port) const override;

  // From now on port N is this device (the operator picked it by name),
  // whatever its mapping says; an empty device gives the mapping back.
  void UseDevice(std::uint8_t port, std::string device);
  std::string OpenedDevice(std::uint8_t port) const override { return slots_[port].openedDevice; }

 private:
  struct Slot {
    std::unique_ptr<QSerialPort> serial;  // kept for the whole life of the library
    std::uint32_t baud = 0;
    std::uint32_t generation = 0;         // rises at every close: a waiting receive sees it
    PortOpenDiagnosis whyNotOpen;         // of the latest open
    bool lost = false;                    // closed on a line failure since the latest open
    std::string openedDevice;             // of the latest good open
  };

  QSerialPort* OpenPort(std::uint8_t port) const;  // nullptr when not open
  void ClosePort(Slot& slot);
  void LosePort(Slot& slot);  // closed because the line failed

  PortMapping Map(std::uint8_t port) const;
  int Refuse(Slot& slot, std::uint8_t port, const PortMapping& mapping, int openErrno, const std::string& text);

  DeviceMapper mapper_;
  bool platformMapping_ = false;  // the ports are the platform's comN links
  IoDeviceWait wait_;
  std::array<Slot, 256> slots_;
  std::array<std::string, 256> chosenDevices_;
};

}  // namespace talvik
