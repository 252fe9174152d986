/*
 * Turns a line description into a concrete serial layer, the layer for plain ports being fixed at
 * compile time by one alias. Both platform branches supply that alias and a SetWaiting of the same
 * shape, so MakeLine builds a port without a platform test of its own. The caller owns what is
 * returned: the way of waiting is set before the line is handed over, and opening it is left to
 * the caller.
 */
#include "line_factory.h"

#include <QCoreApplication>

#include "qt_tcp_line.h"
#ifdef _WIN32
#include "win_serial_library.h"
#else
#include "qt_serial_library.h"
#endif

namespace talvik {

namespace {

#ifdef _WIN32
using PlatformSerial = WinSerialLibrary;
void SetWaiting(WinSerialLibrary& serial, LineWaiting waiting) {
  if (waiting == LineWaiting::kResponsive)
    serial.SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}
#else
using PlatformSerial = QtSerialLibrary;
void SetWaiting(QtSerialLibrary& serial, LineWaiting waiting) {
  serial.SetResponsiveWait(waiting == LineWaiting::kResponsive);
}
#endif

class NoLine : public SerialLibrary {
 public:
  int OpenCom(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return -1; }
  int CloseCom(std::uint8_t) override { return 0; }
  int SendBinary(std::uint8_t, const std::uint8_t*, std::uint16_t) override { return -1; }
  std::int16_t ReceiveBinary(std::uint8_t, std::uint8_t*, std::uint16_t, std::uint16_t, std::uint16_t* report) override {
    // Written besides the -1, so that a caller judging by the word does not act on the one it held
    // before.
    if (report != nullptr) *report = kReceivePortError;
    return -1;
  }
};

}  // namespace

std::unique_ptr<SerialLibrary> MakeNoLine() { return std::make_unique<NoLine>(); }

std::unique_ptr<QtTcpLine> MakeTcpLine(const TcpAddress& address, LineWaiting waiting) {
  auto line = std::make_unique<QtTcpLine>(address);
  line->SetResponsiveWait(waiting == LineWaiting::kResponsive);
  return line;
}

bool UseDeviceForPort(SerialLibrary& line, std::uint8_t port, std::string device) {
#ifdef _WIN32
  (void)line;
  (void)port;
  (void)device;
  return false;
#else
  auto* serial = dynamic_cast<QtSerialLibrary*>(&line);
  // The cast finds the layer at run time; a line of another kind is left untouched.
  if (serial == nullptr) return false;
  serial->UseDevice(port, std::move(device));
  return true;
#endif
}

std::unique_ptr<SerialLibrary> MakeLine(const LineDescription& line, LineWaiting waiting,
                                        std::function<bool()> stopConnect) {
  switch (line.kind) {
    case LineKind::kTcp: {
      auto tcp = MakeTcpLine(line.tcp, waiting);
      tcp->SetConnectStop(std::move(stopConnect));
      return tcp;
    }
    case LineKind::kDevice: {
      // Copied into the lambda because the line may outlive the description, which is only
      // borrowed here.
      const std::string device = line.device;
      auto serial = std::make_unique<PlatformSerial>([device](std::uint8_t) { return device; });
      SetWaiting(*serial, waiting);
      return serial;
    }
    case LineKind::kComPort: break;
  }
  auto serial = std::make_unique<PlatformSerial>();
  SetWaiting(*serial, waiting);
  return serial;
}

}  // namespace talvik
