#pragma once
// A line over TCP on Qt Network: the 11-byte frames inside one outgoing
// connection to a serial-device server in "TCP server" mode or a GPRS/LTE
// modem in transparent mode. Open connects, close disconnects; the port
// number of the calls is not looked at (one line, one connection). The
// waiting is the Qt lines' own (IoDeviceWait), so a frame that arrives in
// several segments is assembled as a split answer on a serial line is.
#include <cstdint>
#include <functional>
#include <memory>

#include "io_device_wait.h"
#include "line_description.h"
#include "serial_library.h"

class QTcpSocket;

namespace talvik {

// The time a connect may take before it counts as failed.
inline constexpr int kTcpConnectTimeoutMs = 10000;
// How often a connect waiting without a window looks at its stop check.
inline constexpr int kConnectStopLookMs = 50;
// Keepalive on every connection: a path that went dead (a converter that
// hung, a half-open connection) is seen as lost within about
// idle + count x interval seconds, not left to wait for ever.
inline constexpr int kKeepAliveIdleSeconds = 10;
inline constexpr int kKeepAliveIntervalSeconds = 5;
inline constexpr int kKeepAliveProbes = 3;

class QtTcpLine : public SerialLibrary {
 public:
  explicit QtTcpLine(TcpAddress address = {}, int connectTimeoutMs = kTcpConnectTimeoutMs);
  ~QtTcpLine() override;
  QtTcpLine(const QtTcpLine&) = delete;
  QtTcpLine& operator=(const QtTcpLine&) = delete;

  // Where the next open connects to.
  void SetAddress(TcpAddress address) { address_ = std::move(address); }
  const TcpAddress& Address() const { return address_; }
  // As QtSerialLibrary's: the connect and the receives wait in a local
  // event loop, so the window stays alive; a close from inside ends them.
  void SetResponsiveWait(bool on);
  // Looked at while a connect waits: true ends it at once as failed.
  void SetConnectStop(std::function<bool()> stop) { connectStop_ = std::move(stop); }

  // Closes a connection there is, then connects (speed and framing belong
  // to the converter's serial side and are not looked at): 0, or -1 with
  // the reason in OpenFailure.
  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parityCode,
              std::uint8_t stopBitsCode) override;
  int CloseCom(std::uint8_t port) override;
  // The count once every byte is handed to the system, or -1 (no connection).
  int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) override;
  // As the serial layers: -1 with report 2 at once without a connection;
  // a connection the far end closed ends the receive with what arrived (or
  // -1) and report 2, and every later call fails at once until the next open.
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs,
                             std::uint16_t count, std::uint16_t* report) override;
  // The latest open's failure, or the loss of the connection since (kNetwork).
  PortOpenDiagnosis OpenFailure(std::uint8_t port) const override;
  // The connection was made, then closed by the far end or broken: true
  // until the next open (not after a close of our own or a failed connect).
  bool DeviceLost(std::uint8_t /*port*/) const override { return lost_; }

  bool IsConnected() const;
  // The connection's socket, for a look at its options (-1 without one).
  std::intptr_t SocketDescriptor() const;

 private:
  class Line;
  void Close();
  void Fail(NetworkFailure failure, const std::string& systemReason);
  void Lose(NetworkFailure failure, const std::string& systemReason);

  TcpAddress address_;
  int connectTimeoutMs_;
  IoDeviceWait wait_;
  std::unique_ptr<QTcpSocket> socket_;
  std::uint32_t generation_ = 0;  // rises at every close
  bool open_ = false;             // connected, and not closed or lost since
  bool lost_ = false;             // lost after a good connect, until the next open
  PortOpenDiagnosis why_;
  std::function<bool()> connectStop_;
};

}  // namespace talvik
