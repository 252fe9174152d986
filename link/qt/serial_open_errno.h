#pragma once
// The errno behind a failed QSerialPort::open, for the diagnosis of a port
// that will not open (port_open_probe).
class QSerialPort;

namespace talvik {

// Qt folds a refused device, a busy one and a lock file held by another
// program into PermissionError and tells them apart only by its text, and
// errno may have moved on since the failing call: errnoAfterOpen is errno as
// read right after open returned. 0 when neither tells.
int SerialOpenErrno(const QSerialPort& port, int errnoAfterOpen);

}  // namespace talvik
