#pragma once
// The one place that knows which serial layer serves which line: a line
// description in, a SerialLibrary out. The window, talvarc-cli, the
// benchmark and the tools make their lines here; the exchange, the jobs and
// the reports never learn which kind of line they run on.
#include <functional>
#include <memory>

#include "line_description.h"
#include "serial_library.h"

namespace talvik {

class QtTcpLine;

enum class LineWaiting {
  kBlocking,    // headless: plain blocking waits
  kResponsive,  // the window: waits that keep its events going
};

// A COM port line serves every port number through the platform's mapping
// (<root>/comN links on Linux, COMn on Windows); a device line serves its
// one device whatever the number; a TCP line connects at its open.
// `stopConnect`, when given, ends a TCP connect under way as soon as it
// says so (a stop signal), rather than at the connect's time-out.
std::unique_ptr<SerialLibrary> MakeLine(const LineDescription& line, LineWaiting waiting,
                                        std::function<bool()> stopConnect = {});
// The TCP line itself, for a holder that connects it to one address and
// then another (the window's Start).
std::unique_ptr<QtTcpLine> MakeTcpLine(const TcpAddress& address, LineWaiting waiting);
// Serves port `port` of a COM port line made here from `device` instead of
// the platform's mapping (the window's port box picks a device by its name).
// False where the line's layer has no such choice: TCP, and Windows, which
// names its ports itself.
bool UseDeviceForPort(SerialLibrary& line, std::uint8_t port, std::string device);
// No line at all, for a connection slot of several lines at once, where each
// node it takes brings a TCP line of its own: it opens nothing, and every
// send and receive on it fails at once, as on a port that is not open.
std::unique_ptr<SerialLibrary> MakeNoLine();

}  // namespace talvik
