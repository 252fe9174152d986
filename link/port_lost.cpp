/*
 * Builds the operator's texts for a lost line, one for a port's device and one for a TCP
 * connection, and finds the device name that the first can show.
 */
#include "port_lost.h"

#include <algorithm>
#include <array>

#include "platform_paths.h"

namespace talvik {

namespace {

struct LossText {
  NetworkFailure failure;
  const char* reason;
};
// A failure without a row here, such as kRefused, falls back to kLossOther.
constexpr std::array<LossText, 3> kLossTexts{{
    {NetworkFailure::kClosedByPeer, "соединение закрыто"},
    {NetworkFailure::kUnreachable, "сеть недоступна"},
    {NetworkFailure::kTimedOut, "нет ответа"},
}};
constexpr const char* kLossOther = "соединение прервано";
constexpr const char* kLossBefore = "Связь с ";
constexpr const char* kLossAfter = " потеряна: ";
constexpr const char* kLossSystem = " Сообщение системы: ";

}  // namespace

std::string PortLostMessage(std::uint8_t port, const std::string& device) {
  std::string where = port > 0 ? "COM" + std::to_string(port) : std::string();
  // Port 3 with /dev/ttyS2 gives "COM3 (/dev/ttyS2)", port 0 gives "/dev/ttyS2" alone.
  if (!device.empty()) where += port > 0 ? " (" + device + ")" : device;
  return std::string(kPortLostText) + " Порт: " + where + ".";
}

std::string OpenedOrMapped(const SerialLibrary& line, std::uint8_t port) {
  std::string opened = line.OpenedDevice(port);
  // Can still be empty, as when comN is not a link; PortLostMessage then shows just the COM
  // number.
  return opened.empty() ? MapSerialPort(port).device : opened;
}

std::string ConnectionLostMessage(const PortOpenDiagnosis& why) {
  const auto text = std::find_if(kLossTexts.begin(), kLossTexts.end(),
                                 [&](const LossText& t) { return t.failure == why.network; });
  std::string message = kLossBefore + TcpAddressText(why.address) + kLossAfter +
                        (text != kLossTexts.end() ? text->reason : kLossOther) + ".";
  // For a failure found in the table, systemReason is dropped even when filled.
  if (text == kLossTexts.end() && !why.systemReason.empty()) message += kLossSystem + why.systemReason + ".";
  return message;
}

}  // namespace talvik
