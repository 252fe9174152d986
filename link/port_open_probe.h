#pragma once
// Looks at the system to tell why a COM port would not open: the device's
// existence, owner group and permissions, the user's groups, and the lock
// file another program left for the device (with its process, when alive).
#include <string>

#include "port_open_diagnosis.h"

namespace talvik {

// port and mapping: the COM number and its device. openErrno: the errno of
// the failed open, 0 when the serial layer does not know it. layerReason:
// the serial layer's own words, used only when nothing better is known.
PortOpenDiagnosis DiagnosePortOpen(unsigned port, const PortMapping& mapping, int openErrno,
                                   const std::string& layerReason);

// The lock file name of a device as serial programs write it: LCK.. and the
// name below /dev with '/' as '_' (LCK..ttyUSB0, LCK..pts_3).
std::string LockFileName(const std::string& device);

}  // namespace talvik
