// talvik_probe: reads a meter's clock and a few parameters through the real
// serial layer and prints them with the link counters. For a first look at a
// line (and the demo) before the operator window is at hand.
//   talvik_probe --device PATH [--speed 115200] [--address 1]
//   talvik_probe --port N [--speed 115200] [--address 1]
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "cp1251.h"
#include "device_clock.h"
#include "exchange.h"
#include "input_error.h"
#include "line_factory.h"
#include "line_session.h"
#include "platform_paths.h"

namespace {

constexpr int kProbedParameters[] = {0, 3, 9, 10};

int Usage() {
  std::fputs("usage: talvik_probe --device PATH | --port N  [--speed BAUD] [--address N]\n", stderr);
  return 2;
}

}  // namespace

// Returns 2 for unusable arguments, 1 when the port does not open or the failure flag is set at
// the end, and 0 otherwise. The port must be open before the first reading, and the counters are
// printed after the last one so that they cover the whole run.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string device;
  int port = 0;
  std::uint32_t speed = 115200;
  int address = 1;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      // Options come in pairs, so a name without a value ends in the usage text, whether it is
      // known or not.
      if (i + 1 >= argc) return Usage();
      const std::string value = argv[++i];
      if (arg == "--device") {
        device = value;
      } else if (arg == "--port") {
        port = talvik::ParseOperatorInteger(value);
      } else if (arg == "--speed") {
        speed = static_cast<std::uint32_t>(talvik::ParseOperatorInteger(value));
      } else if (arg == "--address") {
        address = talvik::ParseOperatorInteger(value);
      } else {
        return Usage();
      }
    }
  } catch (const talvik::InputError& e) {
    std::fprintf(stderr, "talvik_probe: %s\n", e.what());
    return 2;
  }
  // The comparison is true when both or neither of device and port are given; port 0 counts as not
  // given. The limits of 255 let the port and address fit the one-byte casts below.
  if (device.empty() == (port == 0) || port < 0 || port > 255 || address < 0 || address > 255) return Usage();

  const talvik::LineDescription line = device.empty()
                                           ? talvik::LineDescription::ComPort(static_cast<std::uint8_t>(port))
                                           : talvik::LineDescription::Device(device);
  // A device path gets a port number too, and the open, the failure text, the session and the
  // close must all use the same one.
  const auto portNumber = talvik::LinePortNumber(line);
  const std::unique_ptr<talvik::SerialLibrary> made = talvik::MakeLine(line, talvik::LineWaiting::kBlocking);
  talvik::SerialLibrary& serial = *made;
  talvik::MeterLink link;
  // The link only borrows the line. made owns it and, being declared earlier, is destroyed after
  // the link.
  link.serial = &serial;
  link.session.portNumber = portNumber;
  link.session.deviceAddress = static_cast<std::uint8_t>(address);
  if (serial.OpenCom(portNumber, speed, talvik::kDataBits, talvik::kParityNone, talvik::kOneStopBit) != 0) {
    std::fprintf(stderr, "talvik_probe: %s", talvik::PortOpenMessage(serial.OpenFailure(portNumber)).c_str());
    return 1;
  }

  const talvik::ClockReading clock = talvik::ReadClock(link);
  const talvik::ClockTexts texts = talvik::ClockTextsFor(clock.stamp, clock.seconds);
  std::printf("%s\n%s\n", texts.date.c_str(), texts.time.c_str());
  // No reading is checked by itself, so the printed values have to be judged together with the
  // counters and the failure flag below.
  for (int p : kProbedParameters) {
    std::printf("parameter %3d = %.9g\n", p, talvik::ReadParameter(link, static_cast<std::uint8_t>(p)).value);
  }
  std::printf("requests=%d time-outs=%d errors=%d failure=%d last receive=%d report=%u\n", link.counters.requests,
              link.counters.timeouts, link.counters.errors, link.session.failureFlag, link.session.lastReceiveResult,
              link.session.receiveReportWord);
  serial.CloseCom(portNumber);
  return link.session.failureFlag != 0 ? 1 : 0;
}
