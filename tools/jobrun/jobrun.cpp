// talvik_jobrun: the identification and the hourly job, headless, on COM
// port N through the platform's own serial layer, at a fixed PC time and
// picked date; the reports go to <root>/arc as the window would write them.
// Two builds run against the same meter write the same bytes: the Windows
// pass compares its reports with those of the Linux build this way.
//   talvik_jobrun [PORT]      PORT 1..255, default 1
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive_jobs.h"
#include "headless_host.h"
#include "identification_job.h"
#include "line_session.h"
#include "talvarc_state.h"

#ifdef _WIN32
#include "win_serial_library.h"
using PlatformSerial = talvik::WinSerialLibrary;
#else
#include "qt_serial_library.h"
using PlatformSerial = talvik::QtSerialLibrary;
#endif

int main(int argc, char** argv) {
  using namespace talvik;
  QCoreApplication app(argc, argv);  // the Qt serial layer's notifiers want one
  const int port = argc > 1 ? std::atoi(argv[1]) : 1;
  if (port < 1 || port > 255) {
    std::fprintf(stderr, "usage: talvik_jobrun [PORT 1..255]\n");
    return 2;
  }
  PlatformSerial serial;
  HeadlessHost host;
  host.now = PcDateTime{2011, 4, 8, 14, 5, 7};
  host.picked = PcDateTime{2011, 4, 7, 0, 0, 0};
  TalvarcState s;
  s.link.serial = &serial;
  s.link.pump = &host;
  s.link.session.portNumber = static_cast<std::uint8_t>(port);
  if (serial.OpenCom(s.link.session.portNumber, kSpeedList[kDefaultSpeedIndex].baud, kDataBits, kParityNone,
                     kOneStopBit) != 0) {
    std::fprintf(stderr, "COM%d (%s) does not open\n", port, SerialDeviceForPort(static_cast<unsigned>(port)).c_str());
    return 1;
  }
  try {
    RunIdentificationJob(s.link, s.values, s.energyUnit, s.columns, s.ident, s.files, host);
    RunArchiveJob(RunHourlyJob, s, host);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  s.files.Close();
  serial.CloseCom(s.link.session.portNumber);
  std::printf("base name %s, requests %d, time-outs %d, failure flag %d\n", s.ident.baseName.c_str(),
              s.link.counters.requests, s.link.counters.timeouts, s.link.session.failureFlag);
  return s.link.session.failureFlag == 0 && s.link.counters.timeouts == 0 ? 0 : 1;
}
