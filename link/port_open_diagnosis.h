#pragma once
// Why a COM port would not open, and the one message that tells the operator
// what happened and what to do about it (UTF-8: it is shown, never sent).
#include <string>

#include "line_description.h"
#include "platform_paths.h"

namespace talvik {

// The port number the window gives a serial device the operator picked by
// its name (no COM number, no comN link): the protocol's ports are 1..255.
inline constexpr unsigned kPortOfChosenDevice = 0;

enum class PortOpenFailure {
  kNone,          // the port opened
  kAccessDenied,  // the user may not read and write the device
  kBusy,          // another program holds it
  kMissing,       // the device does not exist
  kNotALink,      // <root>/comN is there but is no symbolic link
  kOther,         // anything else; the system's own words tell
  kNetwork,       // a TCP line could not connect, or lost its connection
};

// Why a TCP line has no connection.
enum class NetworkFailure {
  kRefused,       // nobody listens on the port
  kHostNotFound,  // the name does not resolve
  kUnreachable,   // no route to the network
  kTimedOut,      // no answer to the connect within its time
  kClosedByPeer,  // the far end closed the connection
  kOther,         // anything else; the system's own words tell
};

struct PortOpenDiagnosis {
  unsigned port = 0;
  PortOpenFailure failure = PortOpenFailure::kNone;
  PortMapping mapping;       // the device and how the port number found it
  std::string systemReason;  // the system's words for the failure; may be empty

  // kAccessDenied
  std::string user;               // who runs the program
  std::string group;              // the device's group (its number when it has no name)
  bool groupIsRoot = false;       // group 0: nobody is to be added to it
  bool userInGroup = false;       // the group database lists the user in the group
  bool sessionInGroup = false;    // this login session already carries the group
  unsigned mode = 0;              // the device's permission bits, e.g. 0660

  // kBusy: the lock file that names the holder, when there is one
  std::string lockFile;
  long lockPid = 0;
  std::string lockProcess;  // the holder's process name; empty when unknown

  // kMissing, kNotALink: the device to suggest for the comN link
  std::string suggestedDevice;

  // kNetwork
  TcpAddress address;
  NetworkFailure network = NetworkFailure::kOther;
};

// The one command of the message that lets the user in: "sudo usermod -aG
// <group> $USER" for a device whose group the user is not in; empty otherwise
// (the window offers it for the clipboard, never runs it).
std::string GroupJoinCommand(const PortOpenDiagnosis& why);

// The message for a port that did not open: the COM number, its device, the
// reason, and what to do; for a TCP line the host, the port, the reason and
// what to check. Empty for kNone.
std::string PortOpenMessage(const PortOpenDiagnosis& why);

// A path as typed into a shell: quoted when it holds more than plain characters.
std::string ShellWord(const std::string& path);

}  // namespace talvik
