#pragma once
// The serial layer of the program on Windows, on the plain Win32 calls
// (CreateFile, SetCommState, SetCommTimeouts, ReadFile, WriteFile): the four
// operations of SerialLibrary over any number of ports open at once. Used
// instead of Qt Serial Port, whose overlapped receive is not needed here.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "port_open_diagnosis.h"
#include "serial_library.h"

namespace talvik {

class WinSerialLibrary : public SerialLibrary {
 public:
  // Device name of a COM port number; empty when the port has none.
  using DeviceMapper = std::function<std::string(std::uint8_t port)>;

  explicit WinSerialLibrary(DeviceMapper mapper = {});  // default: SerialDeviceForPort
  ~WinSerialLibrary() override;
  WinSerialLibrary(const WinSerialLibrary&) = delete;
  WinSerialLibrary& operator=(const WinSerialLibrary&) = delete;

  // A receive reads in slices of this length at most and calls the pump
  // between them (the window's event processing), so the window stays alive
  // during a long receive. A CloseCom from inside the pump ends that receive.
  static constexpr std::uint32_t kSliceMs = 20;
  void SetPump(std::function<void()> pump);

  // Speed, data bits 5..8, parity code 0 none / 1 odd / 2 even / 3 mark /
  // 4 space, stop-bit code 0 one / 1 one and a half / 2 two, no flow
  // control, DTR and RTS raised. 0, or -1 on failure.
  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parityCode,
              std::uint8_t stopBitsCode) override;
  int CloseCom(std::uint8_t port) override;  // nothing for a port that is not open
  // The count written once every byte is out, or -1.
  int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) override;
  // As soon as count bytes are in, or at the time-out; -1 with report 2 at
  // once for a port that is not open; after a line failure the port closes
  // and the call returns what arrived (or -1) with report 2.
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs,
                             std::uint16_t count, std::uint16_t* report) override;

  bool IsOpen(std::uint8_t port) const;
  // Why the latest OpenCom of the port failed, in the system's own words.
  PortOpenDiagnosis OpenFailure(std::uint8_t port) const override;
  bool DeviceLost(std::uint8_t port) const override { return slots_[port].lost; }
  // New line settings on an open port (codes as for OpenCom); false when
  // the port is not open or refuses them.
  bool Configure(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parityCode,
                 std::uint8_t stopBitsCode);
  // Raises or drops RTS of an open port; false when the line cannot.
  bool SetRequestToSend(std::uint8_t port, bool on);

 private:
  struct Slot {
    void* handle = nullptr;  // the port's HANDLE, null when closed
    std::uint32_t baud = 0;
    std::uint32_t generation = 0;  // rises at every close: a waiting receive sees it
    PortOpenDiagnosis whyNotOpen;  // of the latest open; kNone after a good one
    bool lost = false;             // closed on a failed read or write since the latest open
  };
  int Refuse(std::uint8_t port, const std::string& device);
  void ClosePort(Slot& slot);

  DeviceMapper mapper_;
  std::function<void()> pump_;
  std::array<Slot, 256> slots_{};
};

}  // namespace talvik
