/*
 * Works on the caller's MeterLink; opens and closes take the port from session.portNumber, so that
 * must be set first, except at start-up, where the port is fixed.
 */
#include "line_session.h"

#include "exchange.h"
#include "input_error.h"

namespace talvik {

void ZeroCounters(MeterLink& link) {
  link.counters = LinkCounters{};
  ForgetLine(link.session);
}

std::uint8_t ParseLinkByte(const std::string& text) {
  // Going through unsigned makes negatives wrap: -1 gives 255, and 300 gives 44.
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ParseOperatorInteger(text)) & 0xFFu);
}

void CloseChosenPort(MeterLink& link) {
  if (link.serial == nullptr) return;
  for (int i = 0; i < 3; ++i) link.serial->CloseCom(link.session.portNumber);
}

bool OpenAtSpeedIndex(MeterLink& link, int speedIndex) {
  // True here also covers a missing serial layer, so it does not prove that a port is open.
  if (link.serial == nullptr || speedIndex < 0 || speedIndex >= static_cast<int>(kSpeedList.size())) return true;
  return link.serial->OpenCom(link.session.portNumber, kSpeedList[static_cast<std::size_t>(speedIndex)].baud,
                              kDataBits, kParityNone, kOneStopBit) == 0;
}

void CloseLinkPort(MeterLink& link) {
  if (link.serial != nullptr) link.serial->CloseCom(link.session.portNumber);
}

void OpenStartupPort(MeterLink& link) {
  if (link.serial != nullptr) link.serial->OpenCom(kStartupPort, kStartupBaud, kDataBits, kParityNone, kOneStopBit);
}

}  // namespace talvik
