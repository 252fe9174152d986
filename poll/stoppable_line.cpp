#include "stoppable_line.h"

#include "meter_frame.h"

namespace talvik::poll {

int StoppableLine::SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) {
  if (armed_ && stopSignal_ != 0) {
    armed_ = false;  // the hang-up that follows must reach the modem
    throw JobAborted();
  }
  if (count == kFrameLength) ++framesSent_;
  return line_->SendBinary(port, data, count);
}

}  // namespace talvik::poll
