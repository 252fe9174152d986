#pragma once
// The four operations the program needs of a serial library, and why an
// open failed. The exchanges never look at the results of open, close and
// send; the receive result is only kept and shown.
#include <cstdint>
#include <string>

#include "port_open_diagnosis.h"

namespace talvik {

// Receive report word values of our serial layers.
inline constexpr std::uint16_t kReceiveComplete = 0;  // every asked-for byte arrived
inline constexpr std::uint16_t kReceiveTimeout = 1;   // time-out with fewer bytes
inline constexpr std::uint16_t kReceivePortError = 2; // port not open or failed

// A receive's result and report word once its reading has ended: got bytes
// of count, failed when the port failed or closed meanwhile.
inline std::int16_t ReceiveOutcome(std::uint64_t got, std::uint64_t count, bool failed, std::uint16_t& word) {
  if (failed) {
    word = kReceivePortError;
    return got > 0 ? static_cast<std::int16_t>(got) : std::int16_t{-1};
  }
  word = got == count ? kReceiveComplete : kReceiveTimeout;
  return static_cast<std::int16_t>(got);
}

class SerialLibrary {
 public:
  virtual ~SerialLibrary() = default;
  // dataBits 8, parity code 0 (none), stop-bit code 0 (one stop bit).
  virtual int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits,
                      std::uint8_t parityCode, std::uint8_t stopBitsCode) = 0;
  virtual int CloseCom(std::uint8_t port) = 0;
  // All bytes have been handed to the line when it returns.
  virtual int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) = 0;
  // Writes what arrives to the start of buffer, never more than count bytes,
  // and returns no later than about timeoutMs. Result: bytes received, or -1
  // when the port is not open or has failed (then at once).
  virtual std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs,
                                     std::uint16_t count, std::uint16_t* report) = 0;
  // The open port failed as a device does that is gone (an adapter pulled,
  // the far end of a pseudo-terminal closed): true until the next OpenCom.
  virtual bool DeviceLost(std::uint8_t /*port*/) const { return false; }
  // The device the latest good OpenCom of the port opened (a COM port's
  // mapping as it was then, which a link gone since no longer gives);
  // empty from a layer that cannot tell.
  virtual std::string OpenedDevice(std::uint8_t /*port*/) const { return {}; }
  // Why the latest OpenCom of the port failed; failure kNone after a good
  // open, and from a layer that cannot tell.
  virtual PortOpenDiagnosis OpenFailure(std::uint8_t port) const {
    PortOpenDiagnosis none;
    none.port = port;
    return none;
  }
};

}  // namespace talvik
