// talvik_jobrun: the identification and the hourly job, headless, on COM
// port N through the platform's own serial layer, or on a TCP line, at a
// fixed PC time and picked date; the reports go to <root>/arc as the window
// would write them. Two builds, or two lines, to the same meter write the
// same bytes: the Windows pass compares its reports with those of the Linux
// build this way, and the serial line's with the TCP line's.
//   talvik_jobrun [PORT | HOST:PORT]      PORT 1..255, default 1
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "archive_jobs.h"
#include "headless_host.h"
#include "identification_job.h"
#include "line_factory.h"
#include "line_session.h"
#include "port_open_diagnosis.h"
#include "talvarc_state.h"

int main(int argc, char** argv) {
  using namespace talvik;
  QCoreApplication app(argc, argv);  // the Qt lines' notifiers want one
  const std::string arg = argc > 1 ? argv[1] : "1";
  const std::optional<TcpAddress> tcp = ParseTcpAddress(arg);
  const int port = tcp ? 1 : std::atoi(arg.c_str());
  if (port < 1 || port > 255) {
    std::fprintf(stderr, "usage: talvik_jobrun [PORT 1..255 | HOST:PORT]\n");
    return 2;
  }
  const LineDescription line =
      tcp ? LineDescription::Tcp(*tcp) : LineDescription::ComPort(static_cast<std::uint8_t>(port));
  const std::unique_ptr<SerialLibrary> made = MakeLine(line, LineWaiting::kBlocking);
  SerialLibrary& serial = *made;
  HeadlessHost host;
  host.now = PcDateTime{2011, 4, 8, 14, 5, 7};
  host.picked = PcDateTime{2011, 4, 7, 0, 0, 0};
  TalvarcState s;
  s.link.serial = &serial;
  s.link.pump = &host;
  s.link.session.portNumber = LinePortNumber(line);
  if (serial.OpenCom(s.link.session.portNumber, kSpeedList[kDefaultSpeedIndex].baud, kDataBits, kParityNone,
                     kOneStopBit) != 0) {
    std::fputs(PortOpenMessage(serial.OpenFailure(s.link.session.portNumber)).c_str(), stderr);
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
