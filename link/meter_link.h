#pragma once
// Everything one exchange works on: the serial layer, the window's message
// pump and the shared link state and buffers.
#include "link_session.h"
#include "meter_frame.h"
#include "serial_library.h"

namespace talvik {

// Lets the caller's window handle its pending messages once per attempt.
class LinkPump {
 public:
  virtual ~LinkPump() = default;
  virtual void ProcessMessages() = 0;
};

// Told of every exchange as it ends: whether it succeeded and whether any
// byte at all came back in its attempts.
class ExchangeWatch {
 public:
  virtual ~ExchangeWatch() = default;
  virtual void ExchangeEnded(bool ok, bool heardBytes) = 0;
  // The line was found to answer this late: said once per line.
  virtual void LineSlow(std::int32_t /*latenessMs*/) {}
};

struct MeterLink {
  SerialLibrary* serial = nullptr;
  LinkPump* pump = nullptr;
  LinkSession session;
  LinkCounters counters;
  MeterRequest request;
  MeterResponse response;
  ModemCommandLine modemLine;
  ExchangeWatch* watch = nullptr;
  std::int64_t bytesReceived = 0;  // by every receive since start-up
};

}  // namespace talvik
